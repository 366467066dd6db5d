<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>AccountVerifiedPage</name>
    <message>
        <source>Account verified confirmation</source>
        <translation>Confirmación de cuenta verificada</translation>
    </message>
    <message>
        <source>Account verified</source>
        <translation>Cuenta verificada</translation>
    </message>
    <message>
        <source>Your account has been verified successfully. You can now sign in and start using the platform.</source>
        <translation>Tu cuenta ha sido verificada correctamente. Ya puedes iniciar sesión y comenzar a usar la plataforma.</translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation>Iniciar sesión</translation>
    </message>
</context>
<context>
    <name>AppBanner</name>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Success</source>
        <translation>Operación correcta</translation>
    </message>
</context>
<context>
    <name>AppDatePickerField</name>
    <message>
        <source>Previous month</source>
        <translation>Mes anterior</translation>
    </message>
    <message>
        <source>Next month</source>
        <translation>Mes siguiente</translation>
    </message>
</context>
<context>
    <name>AppFooter</name>
    <message>
        <source>© 2026 Solvane Research. All rights reserved.</source>
        <translation>© 2026 Solvane Research. Todos los derechos reservados.</translation>
    </message>
    <message>
        <source>Legal Notice</source>
        <translation>Aviso Legal</translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation>Política de privacidad</translation>
    </message>
    <message>
        <source>Cookie Policy</source>
        <translation>Política de cookies</translation>
    </message>
    <message>
        <source>Terms and Conditions</source>
        <translation>Términos y condiciones</translation>
    </message>
</context>
<context>
    <name>AppInput</name>
    <message>
        <source>Invalid: %1</source>
        <translation>No válido: %1</translation>
    </message>
</context>
<context>
    <name>AppLanguageDropdown</name>
    <message>
        <source>English</source>
        <translation>Inglés</translation>
    </message>
    <message>
        <source>Spanish</source>
        <translation>Español</translation>
    </message>
</context>
<context>
    <name>AppLoadingOverlay</name>
    <message>
        <source>Loading</source>
        <translation>Cargando</translation>
    </message>
</context>
<context>
    <name>AppNotice</name>
    <message>
        <source>Try again</source>
        <translation>Reintentar</translation>
    </message>
</context>
<context>
    <name>AppProfileCard</name>
    <message>
        <source>My profile</source>
        <translation>Mi perfil</translation>
    </message>
    <message>
        <source>Sign out</source>
        <translation>Cerrar sesión</translation>
    </message>
</context>
<context>
    <name>AppSelectMenu</name>
    <message>
        <source>Dismiss menu</source>
        <translation>Cerrar menú</translation>
    </message>
</context>
<context>
    <name>AppTopBar</name>
    <message>
        <source>Open menu</source>
        <translation>Abrir menú</translation>
    </message>
</context>
<context>
    <name>BackendMessage</name>
    <message>
        <source>Enter a valid email</source>
        <translation>Introduce un email válido</translation>
    </message>
    <message>
        <source>Enter your email</source>
        <translation>Introduce tu email</translation>
    </message>
    <message>
        <source>Enter your password</source>
        <translation>Introduce tu contraseña</translation>
    </message>
</context>
<context>
    <name>BalancePanel</name>
    <message>
        <source>Total balance</source>
        <translation>Saldo total</translation>
    </message>
</context>
<context>
    <name>BiometricLoginButton</name>
    <message>
        <source>Sign in with biometrics</source>
        <translation>Iniciar sesión con biometría</translation>
    </message>
</context>
<context>
    <name>BiometricSetupCard</name>
    <message>
        <source>Set up biometrics</source>
        <translation>Configurar biometría</translation>
    </message>
</context>
<context>
    <name>BiometricSetupModal</name>
    <message>
        <source>Set up biometrics</source>
        <translation>Configurar biometría</translation>
    </message>
    <message>
        <source>If you want, you can turn on biometrics to get into the app more easily. It uses whatever unlock method you already have set up on your device. You can change this from your profile at any time.</source>
        <translation>Si lo deseas, puedes activar la biometría para acceder a la aplicación con mayor facilidad. Se usará el método de desbloqueo que ya tengas configurado en tu dispositivo. Podrás cambiar este ajuste desde tu perfil en cualquier momento.</translation>
    </message>
    <message>
        <source>Close dialog</source>
        <translation>Cerrar diálogo</translation>
    </message>
    <message>
        <source>Use the device's own settings</source>
        <translation>Usar la configuración del dispositivo</translation>
    </message>
    <message>
        <source>This device has no unlock method configured.</source>
        <translation>Este dispositivo no tiene ningún método de desbloqueo configurado.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
</context>
<context>
    <name>Biometrics</name>
    <message>
        <source>Verify the code to turn on biometrics</source>
        <translation>Verifica el código para activar la biometría</translation>
    </message>
    <message>
        <source>Confirm your password</source>
        <translation>Confirma tu contraseña</translation>
    </message>
    <message>
        <source>Enter your account password so it can be stored on this device and unlocked with your biometrics.</source>
        <translation>Introduce la contraseña de tu cuenta para guardarla en este dispositivo y poder entrar con tu biometría.</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Confirmar</translation>
    </message>
    <message>
        <source>Authenticate to sign in</source>
        <translation>Autentícate para iniciar sesión</translation>
    </message>
    <message>
        <source>Authenticate to turn on biometric sign-in</source>
        <translation>Autentícate para activar el acceso con biometría</translation>
    </message>
    <message>
        <source>Biometric sign-in enabled</source>
        <translation>Acceso con biometría activado</translation>
    </message>
    <message>
        <source>Couldn't turn on biometric sign-in</source>
        <translation>No se pudo activar el acceso con biometría</translation>
    </message>
    <message>
        <source>Biometric sign-in disabled</source>
        <translation>Acceso con biometría desactivado</translation>
    </message>
</context>
<context>
    <name>BirthDateInput</name>
    <message>
        <source>dd/mm/yyyy</source>
        <translation>dd/mm/aaaa</translation>
    </message>
    <message>
        <source>day</source>
        <translation>día</translation>
    </message>
    <message>
        <source>month</source>
        <translation>mes</translation>
    </message>
    <message>
        <source>year</source>
        <translation>año</translation>
    </message>
    <message>
        <source>Open calendar</source>
        <translation>Abrir calendario</translation>
    </message>
    <message>
        <source>Previous month</source>
        <translation>Mes anterior</translation>
    </message>
    <message>
        <source>Next month</source>
        <translation>Mes siguiente</translation>
    </message>
</context>
<context>
    <name>ChangePasswordModal</name>
    <message>
        <source>Change password</source>
        <translation>Cambiar contraseña</translation>
    </message>
    <message>
        <source>Close dialog</source>
        <translation>Cerrar diálogo</translation>
    </message>
    <message>
        <source>Current password</source>
        <translation>Contraseña actual</translation>
    </message>
    <message>
        <source>Enter your current password</source>
        <translation>Escribe la contraseña actual</translation>
    </message>
    <message>
        <source>New password</source>
        <translation>Nueva contraseña</translation>
    </message>
    <message>
        <source>Enter the new password</source>
        <translation>Escribe la nueva contraseña</translation>
    </message>
    <message>
        <source>Repeat new password</source>
        <translation>Repetir nueva contraseña</translation>
    </message>
    <message>
        <source>Repeat the new password</source>
        <translation>Repite la nueva contraseña</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Save changes</source>
        <translation>Guardar cambios</translation>
    </message>
</context>
<context>
    <name>ConsentLine</name>
    <message>
        <source>Required</source>
        <translation>Obligatorio</translation>
    </message>
</context>
<context>
    <name>DeleteProfileModal</name>
    <message>
        <source>Delete profile</source>
        <translation>Eliminar perfil</translation>
    </message>
    <message>
        <source>Enter your email address to permanently delete your profile and its data. You will not be able to access the platform again until you sign up anew.</source>
        <translation>Escribe tu correo electrónico para eliminar tu perfil y sus datos definitivamente. No podrás volver a acceder a la plataforma hasta que te registres de nuevo.</translation>
    </message>
    <message>
        <source>Close dialog</source>
        <translation>Cerrar diálogo</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>Correo electrónico</translation>
    </message>
    <message>
        <source>Enter your email address here</source>
        <translation>Escribe aquí tu correo electrónico</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Aceptar</translation>
    </message>
</context>
<context>
    <name>EditProfileModal</name>
    <message>
        <source>Edit profile</source>
        <translation>Editar perfil</translation>
    </message>
    <message>
        <source>Close dialog</source>
        <translation>Cerrar diálogo</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>Correo electrónico</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>Enter your name here</source>
        <translation>Escribe aquí tu nombre</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Save changes</source>
        <translation>Guardar cambios</translation>
    </message>
</context>
<context>
    <name>ExternalLogin</name>
    <message>
        <source>We couldn't complete the sign-in. Please try again.</source>
        <translation>No se ha podido completar el inicio de sesión. Inténtalo de nuevo.</translation>
    </message>
    <message>
        <source>We couldn't confirm your session yet. Finish signing in in the browser and try again.</source>
        <translation>Todavía no hemos podido validar tu sesión. Termina el inicio de sesión en el navegador y vuelve a intentarlo.</translation>
    </message>
    <message>
        <source>We couldn't open the browser.</source>
        <translation>No hemos podido abrir el navegador.</translation>
    </message>
    <message>
        <source>Signing in with %1 isn't available right now.</source>
        <translation>El inicio de sesión con %1 no está disponible ahora mismo.</translation>
    </message>
    <message>
        <source>This build has no server address configured. Tell support: it was built without its environment variables.</source>
        <translation>La aplicación no tiene configurada la dirección del servidor. Avisa a soporte: la build se ha generado sin sus variables de entorno.</translation>
    </message>
    <message>
        <source>Couldn't reach the server. Check your connection and try again.</source>
        <translation>No se ha podido conectar con el servidor. Comprueba tu conexión e inténtalo de nuevo.</translation>
    </message>
</context>
<context>
    <name>ExternalLoginButtons</name>
    <message>
        <source>Sign in with Microsoft</source>
        <translation>Iniciar sesión con Microsoft</translation>
    </message>
    <message>
        <source>Sign in with Google</source>
        <translation>Iniciar sesión con Google</translation>
    </message>
    <message>
        <source>Sign in with Apple</source>
        <translation>Iniciar sesión con Apple</translation>
    </message>
    <message>
        <source>Or continue with</source>
        <translation>O continúa con</translation>
    </message>
</context>
<context>
    <name>ExternalLoginModal</name>
    <message>
        <source>Sign in with %1</source>
        <translation>Iniciar sesión con %1</translation>
    </message>
    <message>
        <source>We opened your browser. Sign in with %1 and we'll sign you in automatically once you're done.</source>
        <translation>Hemos abierto tu navegador. Inicia sesión con %1 y te entraremos automáticamente al terminar.</translation>
    </message>
    <message>
        <source>Close dialog</source>
        <translation>Cerrar diálogo</translation>
    </message>
    <message>
        <source>Waiting for confirmation…</source>
        <translation>Esperando confirmación…</translation>
    </message>
    <message>
        <source>The wait timed out. If you've already signed in, tap "I've signed in".</source>
        <translation>Se ha agotado el tiempo de espera. Si ya has iniciado sesión, pulsa «Ya he iniciado sesión».</translation>
    </message>
    <message>
        <source>Open the browser again</source>
        <translation>Abrir el navegador de nuevo</translation>
    </message>
    <message>
        <source>I've signed in</source>
        <translation>Ya he iniciado sesión</translation>
    </message>
    <message>
        <source>live</source>
        <extracomment>Read by assistive technology: this line changes on its own while the app waits.</extracomment>
        <translation>en directo</translation>
    </message>
</context>
<context>
    <name>ExternalSignInRow</name>
    <message>
        <source>Sign in with Microsoft</source>
        <translation>Iniciar sesión con Microsoft</translation>
    </message>
    <message>
        <source>Sign in with Google</source>
        <translation>Iniciar sesión con Google</translation>
    </message>
    <message>
        <source>Sign in with Apple</source>
        <translation>Iniciar sesión con Apple</translation>
    </message>
    <message>
        <source>Or continue with</source>
        <translation>O continúa con</translation>
    </message>
</context>
<context>
    <name>ForgotPassword</name>
    <message>
        <source>Enter your email</source>
        <translation>Introduce tu email</translation>
    </message>
    <message>
        <source>Enter a valid email</source>
        <translation>Introduce un email válido</translation>
    </message>
</context>
<context>
    <name>ForgotPasswordMessageModal</name>
    <message>
        <source>Send link</source>
        <translation>Enlace enviado</translation>
    </message>
    <message>
        <source>Close dialog</source>
        <translation>Cerrar diálogo</translation>
    </message>
    <message>
        <source>An email has been sent to the address provided with the link to reset the password.</source>
        <translation>Se ha enviado un correo a la dirección indicada con el enlace para restablecer la contraseña.</translation>
    </message>
    <message>
        <source>Didn't receive the email? Check your spam folder or request it again.</source>
        <translation>¿No te llega el correo? Revisa la carpeta de correo no deseado o vuelve a solicitarlo.</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Aceptar</translation>
    </message>
</context>
<context>
    <name>ForgotPasswordPage</name>
    <message>
        <source>Recover password form</source>
        <translation>Formulario de recuperación de contraseña</translation>
    </message>
</context>
<context>
    <name>ForgotPasswordScreen</name>
    <message>
        <source>Recover password</source>
        <translation>Restablecer contraseña</translation>
    </message>
    <message>
        <source>Enter your email and we'll send you a link to reset your password.</source>
        <translation>Introduce un correo para restablecer la contraseña.</translation>
    </message>
    <message>
        <source>Email address</source>
        <translation>Correo electrónico</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>Correo electrónico</translation>
    </message>
    <message>
        <source>Reset</source>
        <extracomment>The action that sends the reset link.</extracomment>
        <translation>Restablecer</translation>
    </message>
    <message>
        <source>Back to sign in</source>
        <translation>Volver al inicio de sesión</translation>
    </message>
    <message>
        <source>Don't have an account? </source>
        <translation>¿No tienes cuenta? </translation>
    </message>
    <message>
        <source>Sign up</source>
        <translation>Regístrate</translation>
    </message>
    <message>
        <source>If the email exists in our system, you'll receive a link shortly.</source>
        <translation>Si el email existe en nuestro sistema, recibirás un enlace en breve.</translation>
    </message>
</context>
<context>
    <name>InlineSuccessBanner</name>
    <message>
        <source>Success</source>
        <translation>Operación correcta</translation>
    </message>
</context>
<context>
    <name>Login</name>
    <message>
        <source>Invalid email or password</source>
        <translation>Email o contraseña incorrectos</translation>
    </message>
    <message>
        <source>Verify the code to save the new password</source>
        <translation>Verifica el código para guardar la nueva contraseña</translation>
    </message>
    <message>
        <source>Enter your email</source>
        <translation>Introduce tu email</translation>
    </message>
    <message>
        <source>Enter your password</source>
        <translation>Introduce tu contraseña</translation>
    </message>
    <message>
        <source>This build has no server address configured. Tell support: it was built without its environment variables.</source>
        <translation>La aplicación no tiene configurada la dirección del servidor. Avisa a soporte: la build se ha generado sin sus variables de entorno.</translation>
    </message>
    <message>
        <source>Couldn't reach the server. Check your connection and try again.</source>
        <translation>No se ha podido conectar con el servidor. Comprueba tu conexión e inténtalo de nuevo.</translation>
    </message>
    <message>
        <source>Password updated on this device</source>
        <translation>Contraseña actualizada en este dispositivo</translation>
    </message>
</context>
<context>
    <name>LoginOtpModal</name>
    <message>
        <source>Two-factor authentication</source>
        <translation>Doble factor de autenticación</translation>
    </message>
    <message>
        <source>We've sent a code to your email. Enter it below to verify your account.</source>
        <translation>Hemos enviado un código a tu correo electrónico. Introdúcelo a continuación para verificar tu cuenta.</translation>
    </message>
    <message>
        <source>Close dialog</source>
        <translation>Cerrar diálogo</translation>
    </message>
    <message>
        <source>Code resent</source>
        <translation>Código reenviado</translation>
    </message>
    <message>
        <source>Verification code</source>
        <translation>Código de verificación</translation>
    </message>
    <message>
        <source>Code character %1 of 6</source>
        <translation>Carácter %1 de 6 del código</translation>
    </message>
    <message>
        <source>Paste code</source>
        <translation>Pegar código</translation>
    </message>
    <message>
        <source>Didn't receive it?</source>
        <translation>¿No te ha llegado?</translation>
    </message>
    <message>
        <source>Resend code</source>
        <translation>Reenviar código</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Aceptar</translation>
    </message>
</context>
<context>
    <name>LoginPage</name>
    <message>
        <source>Sign in form</source>
        <translation>Formulario de inicio de sesión</translation>
    </message>
    <message>
        <source>Your session has expired. Please sign in again.</source>
        <translation>Tu sesión ha caducado. Inicia sesión de nuevo.</translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation>Iniciar sesión</translation>
    </message>
    <message>
        <source>Email address</source>
        <translation>Correo electrónico</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>Correo electrónico</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Contraseña</translation>
    </message>
    <message>
        <source>Hide password</source>
        <translation>Ocultar contraseña</translation>
    </message>
    <message>
        <source>Show password</source>
        <translation>Mostrar contraseña</translation>
    </message>
    <message>
        <source>Forgot your password?</source>
        <translation>¿Has olvidado la contraseña?</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Restablecer</translation>
    </message>
    <message>
        <source>Don't have an account? </source>
        <translation>¿No tienes cuenta? </translation>
    </message>
    <message>
        <source>Sign up</source>
        <translation>Regístrate</translation>
    </message>
</context>
<context>
    <name>LoginTopBar</name>
    <message>
        <source>Sign up</source>
        <translation>Regístrate</translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation>Iniciar sesión</translation>
    </message>
</context>
<context>
    <name>LogoutConfirmDialog</name>
    <message>
        <source>Sign out</source>
        <translation>Cerrar sesión</translation>
    </message>
    <message>
        <source>Are you sure you want to sign out?</source>
        <translation>¿Estás seguro de cerrar sesión?</translation>
    </message>
    <message>
        <source>Close dialog</source>
        <translation>Cerrar diálogo</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Sí</translation>
    </message>
</context>
<context>
    <name>MainShellPage</name>
    <message>
        <source>Questionnaires</source>
        <translation>Cuestionarios</translation>
    </message>
    <message>
        <source>Rewards</source>
        <translation>Premios</translation>
    </message>
    <message>
        <source>Analysis</source>
        <translation>Análisis</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Acerca de</translation>
    </message>
</context>
<context>
    <name>MobileDrawer</name>
    <message>
        <source>Close menu</source>
        <translation>Cerrar menú</translation>
    </message>
    <message>
        <source>My profile</source>
        <translation>Mi perfil</translation>
    </message>
    <message>
        <source>Sign out</source>
        <translation>Cerrar sesión</translation>
    </message>
</context>
<context>
    <name>NotFoundPage</name>
    <message>
        <source>Page not found</source>
        <translation>Página no encontrada</translation>
    </message>
    <message>
        <source>Go to the start page</source>
        <translation>Ir a la página de inicio</translation>
    </message>
</context>
<context>
    <name>Otp</name>
    <message>
        <source>Incorrect or expired code</source>
        <translation>Código incorrecto o caducado</translation>
    </message>
    <message>
        <source>Too many attempts. Try again in a few minutes.</source>
        <translation>Demasiados intentos. Inténtalo de nuevo en unos minutos.</translation>
    </message>
    <message>
        <source>Couldn't verify the code. Try again later.</source>
        <translation>No se ha podido verificar el código. Inténtalo de nuevo más tarde.</translation>
    </message>
    <message>
        <source>Enter the code</source>
        <translation>Introduce el código</translation>
    </message>
</context>
<context>
    <name>PageHeader</name>
    <message>
        <source>Back</source>
        <translation>Volver</translation>
    </message>
    <message>
        <source>Guide</source>
        <translation>Guía</translation>
    </message>
</context>
<context>
    <name>ParticipationsInfoCard</name>
    <message>
        <source>Your entries</source>
        <translation>Tus participaciones</translation>
    </message>
    <message>
        <source>To earn an entry you must fill in every questionnaire and run at least two analyses during the current wave.</source>
        <translation>Para obtener una participación debes rellenar todos los cuestionarios y ejecutar al menos dos análisis durante la oleada actual.</translation>
    </message>
    <message>
        <source>Keep completing questionnaires to increase your odds of winning prizes and to qualify for direct rewards.</source>
        <translation>Sigue completando cuestionarios para aumentar tus probabilidades de ganar premios y optar a recompensas directas.</translation>
    </message>
</context>
<context>
    <name>PasswordChangedModal</name>
    <message>
        <source>Password changed</source>
        <translation>Contraseña cambiada</translation>
    </message>
    <message>
        <source>Your password has been updated successfully. You can now sign in with your new password. Any saved credentials will be updated automatically to reflect this change.</source>
        <translation>Tu contraseña se ha actualizado correctamente. Ya puedes iniciar sesión con tu nueva contraseña. Si tienes credenciales guardadas se actualizarán automáticamente para reflejar este cambio.</translation>
    </message>
    <message>
        <source>Close dialog</source>
        <translation>Cerrar diálogo</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Aceptar</translation>
    </message>
</context>
<context>
    <name>PasswordConfirm</name>
    <message>
        <source>This field is required</source>
        <translation>Este campo es obligatorio</translation>
    </message>
</context>
<context>
    <name>PasswordConfirmModal</name>
    <message>
        <source>Update password</source>
        <translation>Actualizar contraseña</translation>
    </message>
    <message>
        <source>The password stored on this device is no longer valid. Enter the current one to sign in and update it.</source>
        <translation>La contraseña guardada en este dispositivo ya no es válida. Introduce la actual para iniciar sesión y actualizarla.</translation>
    </message>
    <message>
        <source>Close dialog</source>
        <translation>Cerrar diálogo</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>Correo electrónico</translation>
    </message>
    <message>
        <source>Current password</source>
        <translation>Contraseña actual</translation>
    </message>
    <message>
        <source>Enter your current password</source>
        <translation>Introduce tu contraseña actual</translation>
    </message>
    <message>
        <source>Hide password</source>
        <translation>Ocultar contraseña</translation>
    </message>
    <message>
        <source>Show password</source>
        <translation>Mostrar contraseña</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Sign in and save</source>
        <translation>Iniciar sesión y guardar</translation>
    </message>
</context>
<context>
    <name>PasswordInput</name>
    <message>
        <source>Hide password</source>
        <translation>Ocultar contraseña</translation>
    </message>
    <message>
        <source>Show password</source>
        <translation>Mostrar contraseña</translation>
    </message>
</context>
<context>
    <name>PasswordMatchIndicator</name>
    <message>
        <source>Passwords match</source>
        <translation>Las contraseñas coinciden</translation>
    </message>
    <message>
        <source>Passwords don't match</source>
        <translation>Las contraseñas no coinciden</translation>
    </message>
</context>
<context>
    <name>PasswordStrengthBar</name>
    <message>
        <source>Very weak</source>
        <translation>Muy débil</translation>
    </message>
    <message>
        <source>Weak</source>
        <translation>Débil</translation>
    </message>
    <message>
        <source>Improvable</source>
        <translation>Mejorable</translation>
    </message>
    <message>
        <source>Strong</source>
        <translation>Segura</translation>
    </message>
    <message>
        <source>At least 8 characters</source>
        <translation>Mínimo 8 caracteres</translation>
    </message>
    <message>
        <source>Requires an uppercase letter</source>
        <translation>Requiere una letra mayúscula</translation>
    </message>
    <message>
        <source>Requires a number</source>
        <translation>Requiere un número</translation>
    </message>
    <message>
        <source>Requires a special character</source>
        <translation>Requiere un carácter especial</translation>
    </message>
    <message>
        <source>met</source>
        <translation>cumplido</translation>
    </message>
    <message>
        <source>not met</source>
        <translation>no cumplido</translation>
    </message>
</context>
<context>
    <name>PlaceholderPage</name>
    <message>
        <source>Sign in</source>
        <translation>Iniciar sesión</translation>
    </message>
    <message>
        <source>Recover password</source>
        <translation>Recuperar contraseña</translation>
    </message>
    <message>
        <source>Create account</source>
        <translation>Crear cuenta</translation>
    </message>
    <message>
        <source>Account verified</source>
        <translation>Cuenta verificada</translation>
    </message>
    <message>
        <source>Rewards</source>
        <translation>Premios</translation>
    </message>
    <message>
        <source>Analysis</source>
        <translation>Análisis</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Análisis</translation>
    </message>
    <message>
        <source>Profile</source>
        <translation>Perfil</translation>
    </message>
    <message>
        <source>Questionnaires</source>
        <translation>Cuestionarios</translation>
    </message>
    <message>
        <source>Questionnaire</source>
        <translation>Cuestionario</translation>
    </message>
    <message>
        <source>Module</source>
        <translation>Módulo</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Acerca de</translation>
    </message>
</context>
<context>
    <name>Profile</name>
    <message>
        <source>This field is required</source>
        <translation>Este campo es obligatorio</translation>
    </message>
    <message>
        <source>Password must be at least 8 characters</source>
        <translation>La contraseña debe tener al menos 8 caracteres</translation>
    </message>
    <message>
        <source>The email does not match your account</source>
        <translation>El correo no coincide con el de tu cuenta</translation>
    </message>
    <message>
        <source>Name is required</source>
        <translation>El nombre es obligatorio</translation>
    </message>
    <message>
        <source>The profile could not be deleted</source>
        <translation>No se pudo eliminar el perfil</translation>
    </message>
    <message>
        <source>Error updating profile</source>
        <translation>Error al actualizar el perfil</translation>
    </message>
    <message>
        <source>Profile updated successfully</source>
        <translation>Perfil actualizado con éxito</translation>
    </message>
    <message>
        <source>Couldn't change the password. Try again later.</source>
        <translation>No se ha podido cambiar la contraseña. Inténtalo de nuevo más tarde.</translation>
    </message>
    <message>
        <source>Current password is incorrect</source>
        <translation>Contraseña actual incorrecta</translation>
    </message>
</context>
<context>
    <name>ProfileScreen</name>
    <message>
        <source>Profile</source>
        <translation>Perfil</translation>
    </message>
    <message>
        <source>User profile</source>
        <translation>Perfil de usuario</translation>
    </message>
    <message>
        <source>Personal information</source>
        <translation>Información personal</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>Correo electrónico</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>(User_name)</source>
        <translation>(Nombre_usuario)</translation>
    </message>
    <message>
        <source>Delete profile</source>
        <translation>Eliminar perfil</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Editar</translation>
    </message>
    <message>
        <source>Change password</source>
        <translation>Cambiar contraseña</translation>
    </message>
    <message>
        <source>You sign in with %1, so your password and biometric sign-in are managed from your %1 account.</source>
        <translation>Inicias sesión con %1, así que tu contraseña y el acceso biométrico se gestionan desde tu cuenta de %1.</translation>
    </message>
    <message>
        <source>You sign in with an external provider, so your password and biometric sign-in are managed from that account.</source>
        <translation>Inicias sesión con un proveedor externo, así que tu contraseña y el acceso biométrico se gestionan desde esa cuenta.</translation>
    </message>
</context>
<context>
    <name>PublicPageFrame</name>
    <message>
        <source>Sign in</source>
        <translation>Iniciar sesión</translation>
    </message>
    <message>
        <source>Register</source>
        <translation>Registro</translation>
    </message>
    <message>
        <source>Scroll the page</source>
        <translation>Desplazar la página</translation>
    </message>
</context>
<context>
    <name>ScrollingFooter</name>
    <message>
        <source>Scroll the page</source>
        <translation>Desplazar la página</translation>
    </message>
</context>
<context>
    <name>ModifiedQuestionsWarningBadge</name>
    <message>
        <source>Review your saved answers and update any data that has changed.</source>
        <translation>Revise las respuestas guardadas y actualice cualquier dato que haya cambiado.</translation>
    </message>
</context>
<context>
    <name>ParticipationsCard</name>
    <message>
        <source>Your entries</source>
        <translation>Tus participaciones</translation>
    </message>
    <message>
        <source>To earn an entry you must fill in every questionnaire and run at least one analysis during the current wave.</source>
        <translation>Para obtener una participación debes rellenar todos los cuestionarios y ejecutar al menos el análisis durante la oleada actual.</translation>
    </message>
    <message>
        <source>Keep completing waves to increase your odds!</source>
        <translation>¡Sigue completando oleadas para aumentar tus probabilidades!</translation>
    </message>
</context>
<context>
    <name>QuestionnaireAccessButton</name>
    <message>
        <source>Open</source>
        <translation>Acceder</translation>
    </message>
</context>
<context>
    <name>QuestionnaireCard</name>
    <message>
        <source>Not completed</source>
        <translation>No completado</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>Completado</translation>
    </message>
    <message>
        <source>Expired</source>
        <translation>Vencido</translation>
    </message>
    <message>
        <source>Not applicable</source>
        <translation>No aplica</translation>
    </message>
    <message>
        <source>Active from:</source>
        <translation>Activo desde:</translation>
    </message>
    <message>
        <source>Until:</source>
        <translation>Hasta:</translation>
    </message>
</context>
<context>
    <name>QuestionnaireDetailsPage</name>
    <message>
        <source>Questionnaires</source>
        <translation>Cuestionarios</translation>
    </message>
    <message>
        <source>Couldn't load the questionnaires</source>
        <translation>No se han podido cargar los cuestionarios</translation>
    </message>
</context>
<context>
    <name>QuestionnaireModuleCard</name>
    <message>
        <source>Excluded</source>
        <translation>Excluido</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>Completado</translation>
    </message>
    <message>
        <source>Not completed</source>
        <translation>No completado</translation>
    </message>
</context>
<context>
    <name>QuestionnaireModulesScreen</name>
    <message>
        <source>Questionnaire module list</source>
        <translation>Listado de módulos del cuestionario</translation>
    </message>
    <message>
        <source>No questionnaires</source>
        <translation>No hay cuestionarios</translation>
    </message>
</context>
<context>
    <name>QuestionnaireVisibilityToggle</name>
    <message>
        <source>Hide expired questionnaires</source>
        <translation>Ocultar cuestionarios vencidos</translation>
    </message>
</context>
<context>
    <name>QuestionnairesPage</name>
    <message>
        <source>Couldn't load the questionnaires</source>
        <translation>No se han podido cargar los cuestionarios</translation>
    </message>
</context>
<context>
    <name>QuestionnairesScreen</name>
    <message>
        <source>Questionnaire list</source>
        <translation>Listado de cuestionarios</translation>
    </message>
    <message>
        <source>Questionnaires</source>
        <translation>Cuestionarios</translation>
    </message>
    <message>
        <source>No expired questionnaires</source>
        <translation>No hay cuestionarios vencidos</translation>
    </message>
    <message>
        <source>No questionnaires</source>
        <translation>No hay cuestionarios</translation>
    </message>
</context>
<context>
    <name>TourMocks</name>
    <message>
        <source>Digital habits</source>
        <translation>Hábitos digitales</translation>
    </message>
    <message>
        <source>Data protection</source>
        <translation>Protección de datos</translation>
    </message>
    <message>
        <source>Cybersecurity</source>
        <translation>Ciberseguridad</translation>
    </message>
    <message>
        <source>Account security</source>
        <translation>Seguridad de cuentas</translation>
    </message>
    <message>
        <source>Safe browsing</source>
        <translation>Navegación segura</translation>
    </message>
    <message>
        <source>Privacy and data</source>
        <translation>Privacidad y datos</translation>
    </message>
    <message>
        <source>Device protection</source>
        <translation>Protección de dispositivos</translation>
    </message>
</context>
<context>
    <name>RaffleCard</name>
    <message>
        <source>Description:</source>
        <translation>Descripción:</translation>
    </message>
</context>
<context>
    <name>RaffleResultBanner</name>
    <message>
        <source>Congratulations!</source>
        <translation>¡Felicidades!</translation>
    </message>
    <message>
        <source>Oh no!</source>
        <translation>¡Oh no!</translation>
    </message>
    <message>
        <source>You won %1! Check your email to redeem it.</source>
        <translation>¡Has ganado %1! Revisa tu correo electrónico para poder canjearlo.</translation>
    </message>
    <message>
        <source>You did not win the draw this time. Thanks for taking part!</source>
        <translation>En esta ocasión no has resultado ganador del sorteo. ¡Gracias por participar!</translation>
    </message>
</context>
<context>
    <name>RafflesTab</name>
    <message>
        <source>Couldn't load the raffles</source>
        <translation>No se han podido cargar los sorteos</translation>
    </message>
    <message>
        <source>There is no active raffle</source>
        <translation>No hay ningún sorteo activo</translation>
    </message>
</context>
<context>
    <name>RedeemConfirmModal</name>
    <message>
        <source>Close dialog</source>
        <translation>Cerrar diálogo</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Aceptar</translation>
    </message>
</context>
<context>
    <name>RedeemResultModal</name>
    <message>
        <source>Close dialog</source>
        <translation>Cerrar diálogo</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Aceptar</translation>
    </message>
</context>
<context>
    <name>RedeemableCard</name>
    <message>
        <source>Description:</source>
        <translation>Descripción:</translation>
    </message>
    <message>
        <source>Redeem</source>
        <translation>Canjear</translation>
    </message>
</context>
<context>
    <name>RedeemablesTab</name>
    <message>
        <source>Couldn't load the redeemable rewards</source>
        <translation>No se han podido cargar los canjeables</translation>
    </message>
    <message>
        <source>No redeemables available</source>
        <translation>No hay canjeables disponibles</translation>
    </message>
</context>
<context>
    <name>Register</name>
    <message>
        <source>Enter your email</source>
        <translation>Introduce tu email</translation>
    </message>
    <message>
        <source>Enter a valid email</source>
        <translation>Introduce un email válido</translation>
    </message>
    <message>
        <source>Enter your date of birth</source>
        <translation>Introduce tu fecha de nacimiento</translation>
    </message>
    <message>
        <source>You must be at least 15 years old to register</source>
        <translation>Debes tener al menos 15 años para registrarte</translation>
    </message>
    <message>
        <source>Enter your password</source>
        <translation>Introduce tu contraseña</translation>
    </message>
    <message>
        <source>The password doesn't meet all the requirements</source>
        <translation>La contraseña no cumple todos los requisitos</translation>
    </message>
    <message>
        <source>Repeat the password</source>
        <translation>Repite la contraseña</translation>
    </message>
    <message>
        <source>Passwords don't match</source>
        <translation>Las contraseñas no coinciden</translation>
    </message>
    <message>
        <source>Enter your first name</source>
        <translation>Introduce tu nombre</translation>
    </message>
    <message>
        <source>Enter your last name</source>
        <translation>Introduce tus apellidos</translation>
    </message>
    <message>
        <source>You must accept all the terms to continue</source>
        <translation>Debes aceptar todas las condiciones para continuar</translation>
    </message>
    <message>
        <source>We couldn't complete the registration. Please try again.</source>
        <translation>No se ha podido completar el registro. Inténtalo de nuevo.</translation>
    </message>
    <message>
        <source>Account created. You can sign in now.</source>
        <translation>Cuenta creada. Ya puedes iniciar sesión.</translation>
    </message>
    <message>
        <source>An account with this email already exists</source>
        <translation>Ya existe una cuenta con este correo electrónico</translation>
    </message>
</context>
<context>
    <name>RegisterPage</name>
    <message>
        <source>Register</source>
        <translation>Registro</translation>
    </message>
</context>
<context>
    <name>RegisterScreen</name>
    <message>
        <source>Register</source>
        <translation>Registro</translation>
    </message>
    <message>
        <source>First name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>Enter your first name</source>
        <translation>Escribe tu nombre</translation>
    </message>
    <message>
        <source>Last name</source>
        <translation>Apellidos</translation>
    </message>
    <message>
        <source>Enter your last name(s)</source>
        <translation>Escribe tus apellidos</translation>
    </message>
    <message>
        <source>Email address</source>
        <translation>Correo electrónico</translation>
    </message>
    <message>
        <source>Enter your email</source>
        <translation>Escribe tu correo electrónico</translation>
    </message>
    <message>
        <source>Date of birth</source>
        <translation>Fecha de nacimiento</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Contraseña</translation>
    </message>
    <message>
        <source>Enter your password</source>
        <translation>Escribe tu contraseña</translation>
    </message>
    <message>
        <source>Repeat password</source>
        <translation>Repetir contraseña</translation>
    </message>
    <message>
        <source>Repeat the password</source>
        <translation>Repite la contraseña</translation>
    </message>
    <message>
        <source>I have read the </source>
        <translation>He leído la </translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation>Política de privacidad</translation>
    </message>
    <message>
        <source>I have read and accept the </source>
        <translation>He leído y acepto la </translation>
    </message>
    <message>
        <source>Cookie Policy</source>
        <translation>Política de cookies</translation>
    </message>
    <message>
        <source>I have read and accept the </source>
        <comment>terms</comment>
        <extracomment>Before "Terms and Conditions" (plural in Spanish: "los").</extracomment>
        <translation>He leído y acepto los </translation>
    </message>
    <message>
        <source>Terms and Conditions</source>
        <translation>Términos y condiciones</translation>
    </message>
    <message>
        <source>I confirm I am over 15 years old.</source>
        <translation>Confirmo que soy mayor de 15 años.</translation>
    </message>
    <message>
        <source>* Required fields</source>
        <translation>* Campos obligatorios</translation>
    </message>
    <message>
        <source>Have an account? </source>
        <translation>¿Tienes cuenta? </translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation>Iniciar sesión</translation>
    </message>
</context>
<context>
    <name>RegisterVerifyEmailModal</name>
    <message>
        <source>Verify your account</source>
        <translation>Verifica tu cuenta</translation>
    </message>
    <message>
        <source>Close dialog</source>
        <translation>Cerrar diálogo</translation>
    </message>
    <message>
        <source>Almost there!</source>
        <translation>¡Ya casi está!</translation>
    </message>
    <message>
        <source>We've sent an activation link to your email. Open it to finish activating your account.</source>
        <translation>Te hemos enviado un enlace de activación a tu correo. Ábrelo para terminar de activar tu cuenta.</translation>
    </message>
    <message>
        <source>Didn't receive the email? Check your spam folder or request it again.</source>
        <translation>¿No te llega el correo? Revisa la carpeta de correo no deseado o vuelve a solicitarlo.</translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation>Iniciar sesión</translation>
    </message>
</context>
<context>
    <name>RequiredFieldsNotice</name>
    <message>
        <source>* Required fields</source>
        <translation>* Campos obligatorios</translation>
    </message>
</context>
<context>
    <name>Rewards</name>
    <message>
        <source>Redeem %1</source>
        <translation>Canjear %1</translation>
    </message>
    <message>
        <source>You don't have enough balance to redeem %1. Try again once you have enough balance.</source>
        <translation>No tienes suficiente saldo disponible para canjear %1. Inténtalo de nuevo cuando tengas suficiente saldo.</translation>
    </message>
    <message>
        <source>This action will use %1€ from your balance. Do you want to continue?</source>
        <translation>Esta acción consumirá %1€ de tu saldo. ¿Deseas continuar?</translation>
    </message>
    <message>
        <source>Please check your email. We've sent you a link with the redeemed reward.</source>
        <translation>Por favor, revisa tu correo. Se te ha enviado un enlace con el premio canjeado.</translation>
    </message>
    <message>
        <source>The redemption couldn't be completed. Check your balance and try again later.</source>
        <translation>No se ha podido completar el canje. Revisa tu saldo e inténtalo de nuevo más tarde.</translation>
    </message>
</context>
<context>
    <name>RewardsScreen</name>
    <message>
        <source>Rewards</source>
        <translation>Premios</translation>
    </message>
</context>
<context>
    <name>RewardsTabBar</name>
    <message>
        <source>Raffles</source>
        <translation>Sorteos</translation>
    </message>
    <message>
        <source>Redeemable</source>
        <translation>Canjeables</translation>
    </message>
</context>
<context>
    <name>RewardsTour</name>
    <message>
        <source>Prize title</source>
        <translation>Título del premio</translation>
    </message>
    <message>
        <source>Questionnaire %1</source>
        <translation>Cuestionario %1</translation>
    </message>
    <message>
        <source>Redeemable item name</source>
        <translation>Nombre del canjeable</translation>
    </message>
</context>
<context>
    <name>ScheduleFeedback</name>
    <message numerus="yes">
        <source>%n recurring analyses scheduled</source>
        <translation>
            <numerusform>%n análisis periódico programado</numerusform>
            <numerusform>%n análisis periódicos programados</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n cancelled</source>
        <translation>
            <numerusform>%n cancelado</numerusform>
            <numerusform>%n cancelados</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Recurring analyses cancelled</source>
        <translation>
            <numerusform>Análisis periódico cancelado</numerusform>
            <numerusform>Análisis periódicos cancelados</numerusform>
        </translation>
    </message>
    <message>
        <source>No recurring analyses</source>
        <translation>No hay análisis periódicos</translation>
    </message>
</context>
<context>
    <name>ScheduleScanModal</name>
    <message>
        <source>Schedule analysis</source>
        <translation>Programar análisis</translation>
    </message>
    <message>
        <source>Close dialog</source>
        <translation>Cerrar diálogo</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Schedule</source>
        <translation>Programar</translation>
    </message>
</context>
<context>
    <name>SettingsScreen</name>
    <message>
        <source>Settings</source>
        <translation>Ajustes</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Acerca de</translation>
    </message>
    <message>
        <source>Company details</source>
        <translation>Datos de la empresa</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>Tax ID</source>
        <translation>CIF</translation>
    </message>
    <message>
        <source>Contact</source>
        <translation>Contacto</translation>
    </message>
    <message>
        <source>Phone</source>
        <translation>Teléfono</translation>
    </message>
    <message>
        <source>The application</source>
        <translation>La aplicación</translation>
    </message>
    <message>
        <source>Rights</source>
        <translation>Derechos</translation>
    </message>
    <message>
        <source>© 2026 Solvane Research. All rights reserved.</source>
        <translation>© 2026 Solvane Research. Todos los derechos reservados.</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Versión</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Fecha</translation>
    </message>
    <message>
        <source>Support</source>
        <translation>Soporte</translation>
    </message>
    <message>
        <source>If you have any problem with the application, visit our %1 for help and support.</source>
        <translation>Si tienes algún problema con la aplicación, visita nuestra %1 para obtener ayuda y soporte.</translation>
    </message>
    <message>
        <source>website</source>
        <translation>web</translation>
    </message>
</context>
<context>
    <name>SplashPage</name>
    <message>
        <source>Security and device auditing</source>
        <translation>Seguridad y auditoría de dispositivos</translation>
    </message>
</context>
<context>
    <name>Status</name>
    <message>
        <source>Idle</source>
        <translation>Inactivo</translation>
    </message>
    <message>
        <source>In progress</source>
        <translation>En proceso</translation>
    </message>
    <message>
        <source>Validating</source>
        <translation>Validándose</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>Completado</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Cancelado</translation>
    </message>
    <message>
        <source>Unavailable</source>
        <translation>No disponible</translation>
    </message>
    <message>
        <source>Starting</source>
        <translation>Iniciando</translation>
    </message>
    <message>
        <source>Preparing rules…</source>
        <translation>Preparando reglas…</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Detenido</translation>
    </message>
</context>
<context>
    <name>ScanFrequencyLabel</name>
    <message>
        <source>Weekly</source>
        <translation>Semanal</translation>
    </message>
    <message>
        <source>Biweekly</source>
        <translation>Bisemanal</translation>
    </message>
    <message>
        <source>Monthly</source>
        <translation>Mensual</translation>
    </message>
    <message>
        <source>Daily</source>
        <translation>A diario</translation>
    </message>
</context>
<context>
    <name>ScanPeriodicityLabel</name>
    <message>
        <source>Periodicity: %1</source>
        <translation>Periodicidad: %1</translation>
    </message>
</context>
<context>
    <name>ScheduleApply</name>
    <message>
        <source>Scheduled, but for now it will only run while the app is open. It will retry automatically.</source>
        <translation>Programado, pero de momento solo se ejecutará con la app abierta. Se reintentará automáticamente.</translation>
    </message>
    <message>
        <source>Scheduled. To run it while the app is closed, allow Solvane in System Settings › General › Login Items.</source>
        <translation>Programado. Para que se ejecute con la app cerrada, permite Solvane en Ajustes del Sistema › General › Ítems de inicio.</translation>
    </message>
    <message>
        <source>Open settings</source>
        <translation>Abrir ajustes</translation>
    </message>
    <message>
        <source>Scheduled. On this device it will only run while the app is open.</source>
        <translation>Programado. En este equipo solo se ejecutará con la app abierta.</translation>
    </message>
    <message>
        <source>Couldn't register the system scheduled task: %1</source>
        <translation>No se pudo registrar la tarea programada del sistema: %1</translation>
    </message>
    <message>
        <source>Couldn't schedule the recurring analysis: %1</source>
        <translation>No se pudo programar el análisis periódico: %1</translation>
    </message>
</context>
<context>
    <name>ScheduleHealth</name>
    <message>
        <source>this computer's authorization is missing or expired; open the app while signed in</source>
        <translation>falta la autorización de este equipo o ha caducado; abre la app con la sesión iniciada</translation>
    </message>
    <message>
        <source>the service could not be reached</source>
        <translation>no se pudo contactar con el servicio</translation>
    </message>
    <message>
        <source>another analysis was running</source>
        <translation>había otro análisis en curso</translation>
    </message>
    <message>
        <source>the schedule no longer exists</source>
        <translation>la programación ya no existe</translation>
    </message>
    <message>
        <source>the analysis did not finish</source>
        <translation>el análisis no terminó</translation>
    </message>
    <message>
        <source>Next run: %1</source>
        <translation>Próxima ejecución: %1</translation>
    </message>
    <message>
        <source>Not run yet</source>
        <translation>Todavía no se ha ejecutado</translation>
    </message>
    <message>
        <source>Last run: %1, completed</source>
        <translation>Última ejecución: %1, completada</translation>
    </message>
    <message>
        <source>Last run: %1, failed (%2)</source>
        <translation>Última ejecución: %1, fallida (%2)</translation>
    </message>
    <message>
        <source>Last run: %1, no result yet</source>
        <translation>Última ejecución: %1, todavía sin resultado</translation>
    </message>
    <message>
        <source>Runs only while you are logged in to this computer</source>
        <translation>Solo se ejecuta mientras tengas la sesión iniciada en este equipo</translation>
    </message>
    <message>
        <source>The system task of this schedule is missing, so it won't run while the app is closed.</source>
        <translation>Falta la tarea del sistema de esta programación, así que no se ejecutará con la app cerrada.</translation>
    </message>
    <message>
        <source>The system task still starts an old copy of the app, so it won't run while the app is closed.</source>
        <translation>La tarea del sistema todavía inicia una copia antigua de la app, así que no se ejecutará con la app cerrada.</translation>
    </message>
    <message>
        <source>The system timer of this schedule is stopped, so it won't run while the app is closed.</source>
        <translation>El temporizador del sistema de esta programación está detenido, así que no se ejecutará con la app cerrada.</translation>
    </message>
    <message>
        <source>Couldn't check the system task: %1</source>
        <translation>No se pudo comprobar la tarea del sistema: %1</translation>
    </message>
    <message>
        <source>Couldn't repair the system task: %1</source>
        <translation>No se pudo reparar la tarea del sistema: %1</translation>
    </message>
</context>
<context>
    <name>ScheduleHealthLine</name>
    <message>
        <source>Repair</source>
        <translation>Reparar</translation>
    </message>
</context>
<context>
    <name>AdvancedFilterPanel</name>
    <message>
        <source>Close dialog</source>
        <translation>Cerrar diálogo</translation>
    </message>
    <message>
        <source>Start date</source>
        <translation>Fecha de inicio</translation>
    </message>
    <message>
        <source>dd/mm/yyyy</source>
        <translation>dd/mm/aaaa</translation>
    </message>
    <message>
        <source>End date</source>
        <translation>Fecha de fin</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Estado</translation>
    </message>
    <message>
        <source>Select a status</source>
        <translation>Selecciona estado</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reestablecer</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Aceptar</translation>
    </message>
</context>
<context>
    <name>AnalysisEmptyNotice</name>
    <message>
        <source>You need to run an analysis to record results</source>
        <translation>Necesitas ejecutar un análisis para registrar los resultados</translation>
    </message>
    <message>
        <source>An automatic analysis will run on the first day of each month. You can change the frequency after running the first analysis.</source>
        <translation>El primer día de cada mes se ejecutará un análisis automático. Podrás cambiar la periodicidad tras ejecutar el primer análisis.</translation>
    </message>
</context>
<context>
    <name>AppPagination</name>
    <message>
        <source>Go to page</source>
        <translation>Ir a la página</translation>
    </message>
    <message>
        <source>Go to the entered page</source>
        <translation>Ir a la página indicada</translation>
    </message>
    <message>
        <source>First page</source>
        <translation>Primera página</translation>
    </message>
    <message>
        <source>Previous page</source>
        <translation>Página anterior</translation>
    </message>
    <message>
        <source>Next page</source>
        <translation>Página siguiente</translation>
    </message>
    <message>
        <source>Last page</source>
        <translation>Última página</translation>
    </message>
    <message>
        <source>Rows per page</source>
        <translation>Filas por página</translation>
    </message>
    <message>
        <source>/%1 results</source>
        <translation>/%1 resultados</translation>
    </message>
</context>
<context>
    <name>DashboardPage</name>
    <message>
        <source>Couldn't load the analysis history</source>
        <translation>No se ha podido cargar el historial de análisis</translation>
    </message>
</context>
<context>
    <name>DashboardScreen</name>
    <message>
        <source>Dashboard</source>
        <translation>Panel</translation>
    </message>
    <message>
        <source>Analysis</source>
        <translation>Análisis</translation>
    </message>
    <message>
        <source>Loading analyses…</source>
        <translation>Cargando análisis…</translation>
    </message>
</context>
<context>
    <name>DashboardViewModel</name>
    <message>
        <source>A scheduled analysis is already running in the background. You can start another one when it finishes.</source>
        <translation>Ya hay un análisis programado en curso en segundo plano. Podrás lanzar otro cuando termine.</translation>
    </message>
</context>
<context>
    <name>FullAnalysisConfirmModal</name>
    <message>
        <source>Run analysis</source>
        <translation>Ejecutar análisis</translation>
    </message>
    <message>
        <source>We're going to scan your entire device. This can take several minutes, so make sure it stays plugged in until it finishes.</source>
        <translation>Vamos a escanear tu dispositivo por completo. Este proceso puede tardar varios minutos, así que asegúrate de mantenerlo enchufado hasta que finalice.</translation>
    </message>
    <message>
        <source>Close dialog</source>
        <translation>Cerrar diálogo</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Aceptar</translation>
    </message>
</context>
<context>
    <name>NoValidAnalysisModal</name>
    <message>
        <source>No valid analysis</source>
        <translation>Ningún análisis válido</translation>
    </message>
    <message>
        <source>All analyses performed have finished with an error. Try again or check that the analysis ran correctly.</source>
        <translation>Todos los análisis realizados han finalizado con error. Vuelve a intentarlo o revisa que el análisis se haya realizado correctamente.</translation>
    </message>
    <message>
        <source>Close dialog</source>
        <translation>Cerrar diálogo</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Retry analysis</source>
        <translation>Reintentar análisis</translation>
    </message>
</context>
<context>
    <name>ScanActions</name>
    <message>
        <source>Run analysis</source>
        <translation>Ejecutar análisis</translation>
    </message>
    <message>
        <source>Schedule analysis</source>
        <translation>Programar análisis</translation>
    </message>
</context>
<context>
    <name>ScanChangesCard</name>
    <message>
        <source>Changes since the previous analysis</source>
        <translation>Cambios desde el análisis anterior</translation>
    </message>
    <message>
        <source>Files added</source>
        <translation>Archivos añadidos</translation>
    </message>
    <message>
        <source>Files removed</source>
        <translation>Archivos eliminados</translation>
    </message>
    <message>
        <source>Files changed</source>
        <translation>Archivos modificados</translation>
    </message>
    <message>
        <source>No files changed since the previous analysis.</source>
        <translation>Ningún archivo ha cambiado desde el análisis anterior.</translation>
    </message>
    <message>
        <source>Hide files</source>
        <translation>Ocultar archivos</translation>
    </message>
    <message>
        <source>Show files</source>
        <translation>Mostrar archivos</translation>
    </message>
    <message>
        <source>Added</source>
        <translation>Añadido</translation>
    </message>
    <message>
        <source>Removed</source>
        <translation>Eliminado</translation>
    </message>
    <message>
        <source>Changed</source>
        <translation>Modificado</translation>
    </message>
    <message>
        <source>Only the first %1 files of each list are shown.</source>
        <translation>Solo se muestran los primeros %1 archivos de cada lista.</translation>
    </message>
</context>
<context>
    <name>ScanDetailScreen</name>
    <message>
        <source>Scan detail</source>
        <translation>Detalle de escaneo</translation>
    </message>
    <message>
        <source>Scan ID: %1</source>
        <translation>ID escaneo: %1</translation>
    </message>
    <message>
        <source>Scan %1</source>
        <translation>Escaneo %1</translation>
    </message>
    <message>
        <source>Summary</source>
        <translation>Resumen</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Estado</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Inicio</translation>
    </message>
    <message>
        <source>End</source>
        <translation>Fin</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Duración</translation>
    </message>
    <message>
        <source>Files analyzed</source>
        <translation>Archivos analizados</translation>
    </message>
    <message>
        <source>Files skipped</source>
        <translation>Archivos omitidos</translation>
    </message>
    <message>
        <source>Data read</source>
        <translation>Datos leídos</translation>
    </message>
    <message>
        <source>Detections</source>
        <translation>Detecciones</translation>
    </message>
    <message>
        <source>No threats found.</source>
        <translation>No se encontraron amenazas.</translation>
    </message>
    <message>
        <source>Errors</source>
        <translation>Errores</translation>
    </message>
    <message>
        <source>No errors during the scan.</source>
        <translation>No hubo errores durante el escaneo.</translation>
    </message>
    <message>
        <source>Files and hashes</source>
        <translation>Archivos y hashes</translation>
    </message>
    <message>
        <source>No hashes for this scan.</source>
        <translation>No hay hashes para este escaneo.</translation>
    </message>
    <message>
        <source>Modified</source>
        <translation>Modificado</translation>
    </message>
    <message>
        <source>Created</source>
        <translation>Creado</translation>
    </message>
</context>
<context>
    <name>ScanFiltersBar</name>
    <message>
        <source>Select a status</source>
        <translation>Selecciona estado</translation>
    </message>
    <message>
        <source>In progress</source>
        <translation>En proceso</translation>
    </message>
    <message>
        <source>Validating</source>
        <translation>Validándose</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>Finalizado</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Start date</source>
        <translation>Fecha de inicio</translation>
    </message>
    <message>
        <source>dd/mm/yyyy</source>
        <translation>dd/mm/aaaa</translation>
    </message>
    <message>
        <source>End date</source>
        <translation>Fecha de fin</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Estado</translation>
    </message>
    <message>
        <source>Advanced filter</source>
        <translation>Filtro avanzado</translation>
    </message>
</context>
<context>
    <name>ScanProgressModal</name>
    <message>
        <source>Analysis failed</source>
        <translation>Análisis fallido</translation>
    </message>
    <message>
        <source>Analysis completed</source>
        <translation>Análisis completado</translation>
    </message>
    <message>
        <source>Running analysis</source>
        <translation>Realizando análisis</translation>
    </message>
    <message>
        <source>Percentage: %1%</source>
        <translation>Porcentaje: %1%</translation>
    </message>
    <message>
        <source>The analysis could not be completed successfully. Try again or contact support from the website.</source>
        <translation>El análisis no se ha podido completar correctamente. Vuelve a intentarlo o contacta con soporte desde la web.</translation>
    </message>
    <message>
        <source>Close dialog</source>
        <translation>Cerrar diálogo</translation>
    </message>
    <message>
        <source>Scan progress</source>
        <translation>Progreso del escaneo</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Retry analysis</source>
        <translation>Reintentar análisis</translation>
    </message>
</context>
<context>
    <name>ScanResultList</name>
    <message>
        <source>Analysis type</source>
        <translation>Tipo de análisis</translation>
    </message>
    <message>
        <source>Frequency</source>
        <translation>Periodicidad</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Estado</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Fecha</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>Manual</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automático</translation>
    </message>
    <message>
        <source>Daily</source>
        <translation>A diario</translation>
    </message>
    <message>
        <source>Weekly</source>
        <translation>Semanal</translation>
    </message>
    <message>
        <source>Biweekly</source>
        <translation>Bisemanal</translation>
    </message>
    <message>
        <source>Monthly</source>
        <translation>Mensual</translation>
    </message>
    <message>
        <source>Loading analyses…</source>
        <translation>Cargando análisis…</translation>
    </message>
    <message>
        <source>No analysis matches the selected filters.</source>
        <translation>Ningún análisis coincide con los filtros seleccionados.</translation>
    </message>
</context>
<context>
    <name>ScanStatusBadge</name>
    <message>
        <source>Completed</source>
        <translation>Finalizado</translation>
    </message>
    <message>
        <source>If you need help, you can contact support from the website.</source>
        <translation>Si necesitas ayuda, puede contactar a soporte desde la página web.</translation>
    </message>
</context>
<context>
    <name>SurveyPendingNotice</name>
    <message>
        <source>You still have modules to complete</source>
        <translation>Aún faltan módulos por completar</translation>
    </message>
    <message>
        <source>To run the device analysis you first need to answer all the active modules. If you've already completed them and still see this message, contact support from our website and we'll help you.</source>
        <translation>Para ejecutar el análisis del dispositivo, primero necesitas responder todos los módulos activos. Si ya los has completado y sigues viendo este mensaje, contacta con soporte desde nuestra web y te ayudaremos.</translation>
    </message>
    <message>
        <source>Thanks for taking part!</source>
        <translation>¡Gracias por participar!</translation>
    </message>
    <message>
        <source>Go to questionnaires</source>
        <translation>Ir a cuestionarios</translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>Your system keyring is asking for its password. Answer it to finish signing in.</source>
        <translation>El llavero del sistema está pidiendo su contraseña. Respóndele para terminar de iniciar sesión.</translation>
    </message>
</context>
<context>
    <name>Survey</name>
    <message>
        <source>Only text is allowed; numbers are not accepted.</source>
        <translation>Solo se permite texto; no se aceptan números.</translation>
    </message>
    <message>
        <source>Only numbers are allowed.</source>
        <translation>Solo se permiten números.</translation>
    </message>
    <message>
        <source>Enter the date using numbers only.</source>
        <translation>Introduce la fecha usando solo números.</translation>
    </message>
    <message>
        <source>Always</source>
        <translation>Siempre</translation>
    </message>
    <message>
        <source>Almost always</source>
        <translation>Casi siempre</translation>
    </message>
    <message>
        <source>Sometimes</source>
        <translation>Alguna vez</translation>
    </message>
    <message>
        <source>Almost never</source>
        <translation>Casi nunca</translation>
    </message>
    <message>
        <source>Never</source>
        <translation>Nunca</translation>
    </message>
</context>
<context>
    <name>ExitModuleModal</name>
    <message>
        <source>Exit questionnaire</source>
        <translation>Salir del cuestionario</translation>
    </message>
    <message>
        <source>You&apos;re about to leave the questionnaire without finishing it.

Your progress is saved automatically, and you can pick up where you left off at any time.</source>
        <translation>Estás a punto de salir del cuestionario sin finalizar.

Tu progreso se guardará automáticamente y podrás continuar en cualquier momento.</translation>
    </message>
    <message>
        <source>Close dialog</source>
        <translation>Cerrar diálogo</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Aceptar</translation>
    </message>
</context>
<context>
    <name>FinishModuleModal</name>
    <message>
        <source>Finish module</source>
        <translation>Finalizar módulo</translation>
    </message>
    <message>
        <source>Review your answers. Once confirmed, you won&apos;t be able to change them — the module switches to read-only.</source>
        <translation>Revisa tus respuestas. Después de confirmar no podrás modificar las respuestas, solo entrar en modo de lectura.</translation>
    </message>
    <message>
        <source>Close dialog</source>
        <translation>Cerrar diálogo</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Aceptar</translation>
    </message>
</context>
<context>
    <name>TerminateModuleModal</name>
    <message>
        <source>Finish module</source>
        <translation>Finalizar módulo</translation>
    </message>
    <message>
        <source>Close dialog</source>
        <translation>Cerrar diálogo</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Sí</translation>
    </message>
</context>
<context>
    <name>ModuleDetails</name>
    <message>
        <source>Fill in the required fields (*) before finishing</source>
        <translation>Completa los campos obligatorios (*) antes de finalizar</translation>
    </message>
    <message>
        <source>Select an answer before finishing</source>
        <translation>Selecciona una respuesta antes de finalizar</translation>
    </message>
</context>
<context>
    <name>ModuleDetailsPage</name>
    <message>
        <source>Loading</source>
        <translation>Cargando</translation>
    </message>
    <message>
        <source>Couldn&apos;t load the questionnaires</source>
        <translation>No se han podido cargar los cuestionarios</translation>
    </message>
</context>
<context>
    <name>ModuleDetailsScreen</name>
    <message>
        <source>Module questions</source>
        <translation>Preguntas del módulo</translation>
    </message>
    <message>
        <source>No questionnaires</source>
        <translation>No hay cuestionarios</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>Anterior</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Siguiente</translation>
    </message>
    <message>
        <source>Finish module</source>
        <translation>Finalizar módulo</translation>
    </message>
</context>
<context>
    <name>ModuleNoticeBanner</name>
    <message>
        <source>Notice</source>
        <translation>Aviso</translation>
    </message>
    <message>
        <source>Selecting certain answers in some questions may cause other questions in the questionnaire to be excluded. This does not mean any answer was wrong. Always answer as truthfully as your situation allows.</source>
        <translation>Seleccionar ciertas respuestas en algunas preguntas puede hacer que se excluyan otras preguntas del cuestionario. Esto no significa que haya respuestas erróneas. Responde siempre con la mayor veracidad según su situación personal.</translation>
    </message>
</context>
<context>
    <name>ModuleProtocols</name>
    <message>
        <source>Couldn&apos;t load the questionnaires</source>
        <translation>No se han podido cargar los cuestionarios</translation>
    </message>
    <message>
        <source>Questionnaire ended</source>
        <translation>Cuestionario finalizado</translation>
    </message>
    <message>
        <source>With this answer, the questionnaire will be ended without being completed and you won&apos;t be able to keep filling it in. Your access will be closed and it won&apos;t count towards your participations. Do you want to continue?</source>
        <translation>Con esta respuesta se dará por finalizado el cuestionario pero no completado y no podrás continuar rellenando datos. Se cerrará su acceso y no contará para las participaciones. ¿Deseas continuar?</translation>
    </message>
    <message>
        <source>By selecting “%1” on this question, the questionnaire will be ended without being completed and you won&apos;t be able to keep filling it in. Your access will be closed and it won&apos;t count towards your participations. Do you want to continue?</source>
        <translation>Al seleccionar “%1” en esta pregunta, se dará por finalizado el cuestionario pero no completado y no podrás continuar rellenando datos. Se cerrará su acceso y no contará para las participaciones. ¿Deseas continuar?</translation>
    </message>
    <message>
        <source>Module completed</source>
        <translation>Módulo completado</translation>
    </message>
</context>
<context>
    <name>QuestionNavigator</name>
    <message>
        <source>Selected question</source>
        <translation>Pregunta seleccionada</translation>
    </message>
    <message>
        <source>Answered</source>
        <translation>Respondida</translation>
    </message>
    <message>
        <source>Excluded</source>
        <translation>Excluida</translation>
    </message>
    <message>
        <source>Unanswered</source>
        <translation>Sin responder</translation>
    </message>
    <message>
        <source>Legend</source>
        <translation>Leyenda</translation>
    </message>
</context>
<context>
    <name>DropdownQuestionWidget</name>
    <message>
        <source>Answer the previous question first</source>
        <translation>Responde antes la pregunta anterior</translation>
    </message>
    <message>
        <source>Select an option</source>
        <translation>Selecciona una opción</translation>
    </message>
</context>
<context>
    <name>InputQuestionWidget</name>
    <message>
        <source>dd/mm/yyyy</source>
        <translation>dd/mm/aaaa</translation>
    </message>
</context>
</TS>

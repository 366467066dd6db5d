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
        <source>Use the device&apos;s own settings</source>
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
        <source>Couldn&apos;t turn on biometric sign-in</source>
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
    <name>ConsentLine</name>
    <message>
        <source>Required</source>
        <translation>Obligatorio</translation>
    </message>
</context>
<context>
    <name>ExternalLogin</name>
    <message>
        <source>We couldn&apos;t complete the sign-in. Please try again.</source>
        <translation>No se ha podido completar el inicio de sesión. Inténtalo de nuevo.</translation>
    </message>
    <message>
        <source>We couldn&apos;t confirm your session yet. Finish signing in in the browser and try again.</source>
        <translation>Todavía no hemos podido validar tu sesión. Termina el inicio de sesión en el navegador y vuelve a intentarlo.</translation>
    </message>
    <message>
        <source>We couldn&apos;t open the browser.</source>
        <translation>No hemos podido abrir el navegador.</translation>
    </message>
    <message>
        <source>Signing in with %1 isn&apos;t available right now.</source>
        <translation>El inicio de sesión con %1 no está disponible ahora mismo.</translation>
    </message>
    <message>
        <source>This build has no server address configured. Tell support: it was built without its environment variables.</source>
        <translation>La aplicación no tiene configurada la dirección del servidor. Avisa a soporte: la build se ha generado sin sus variables de entorno.</translation>
    </message>
    <message>
        <source>Couldn&apos;t reach the server. Check your connection and try again.</source>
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
        <source>We opened your browser. Sign in with %1 and we&apos;ll sign you in automatically once you&apos;re done.</source>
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
        <source>The wait timed out. If you&apos;ve already signed in, tap &quot;I&apos;ve signed in&quot;.</source>
        <translation>Se ha agotado el tiempo de espera. Si ya has iniciado sesión, pulsa «Ya he iniciado sesión».</translation>
    </message>
    <message>
        <source>Open the browser again</source>
        <translation>Abrir el navegador de nuevo</translation>
    </message>
    <message>
        <source>I&apos;ve signed in</source>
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
        <source>Didn&apos;t receive the email? Check your spam folder or request it again.</source>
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
        <source>Enter your email and we&apos;ll send you a link to reset your password.</source>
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
        <source>Don&apos;t have an account? </source>
        <translation>¿No tienes cuenta? </translation>
    </message>
    <message>
        <source>Sign up</source>
        <translation>Regístrate</translation>
    </message>
    <message>
        <source>If the email exists in our system, you&apos;ll receive a link shortly.</source>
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
        <source>Couldn&apos;t reach the server. Check your connection and try again.</source>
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
        <source>We&apos;ve sent a code to your email. Enter it below to verify your account.</source>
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
        <source>Didn&apos;t receive it?</source>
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
        <source>Don&apos;t have an account? </source>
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
    <name>Main</name>
    <message>
        <source>Your system keyring is asking for its password. Answer it to finish signing in.</source>
        <translation>El llavero del sistema está pidiendo su contraseña. Respóndele para terminar de iniciar sesión.</translation>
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
        <source>Couldn&apos;t verify the code. Try again later.</source>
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
        <source>Passwords don&apos;t match</source>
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
    <name>PublicPageFrame</name>
    <message>
        <source>Sign in</source>
        <translation>Iniciar sesión</translation>
    </message>
    <message>
        <source>Register</source>
        <translation>Registro</translation>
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
        <source>The password doesn&apos;t meet all the requirements</source>
        <translation>La contraseña no cumple todos los requisitos</translation>
    </message>
    <message>
        <source>Repeat the password</source>
        <translation>Repite la contraseña</translation>
    </message>
    <message>
        <source>Passwords don&apos;t match</source>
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
        <source>We couldn&apos;t complete the registration. Please try again.</source>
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
        <extracomment>Before &quot;Terms and Conditions&quot; (plural in Spanish: &quot;los&quot;).</extracomment>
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
        <source>We&apos;ve sent an activation link to your email. Open it to finish activating your account.</source>
        <translation>Te hemos enviado un enlace de activación a tu correo. Ábrelo para terminar de activar tu cuenta.</translation>
    </message>
    <message>
        <source>Didn&apos;t receive the email? Check your spam folder or request it again.</source>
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
</TS>

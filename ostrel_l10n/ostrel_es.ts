<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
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
        <source>Couldn&apos;t verify the code. Try again later.</source>
        <translation>No se ha podido verificar el código. Inténtalo de nuevo más tarde.</translation>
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
</TS>

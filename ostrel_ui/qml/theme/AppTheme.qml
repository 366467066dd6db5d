pragma Singleton
import QtQuick

// The app's one theme: dark chrome (top bar, splash, banners) around light content pages.
QtObject {
    // Page area and chrome.
    readonly property color scaffoldBackground: "#ffffff"
    readonly property color background: "#0f1424"
    readonly property color chrome: "#0f1424"
    readonly property color chromeRaised: "#1a2138"
    readonly property color chromeText: "#f2f4fa"
    readonly property color chromeTextMuted: "#a9b1c7"
    readonly property color footerBackground: "#fafafa"
    readonly property color splashBackground: "#0a0a0f"

    // Content colours.
    readonly property color surface: "#ffffff"
    readonly property color surfaceMuted: "#f3f5fa"
    readonly property color border: "#dde1ec"
    readonly property color textPrimary: "#1b1f2e"
    readonly property color textSecondary: "#5d6478"
    readonly property color textMuted: "#9e9e9e"
    readonly property color accent: "#2949a0"
    readonly property color accentHover: "#213c86"
    readonly property color accentSoft: "#e6ecfa"
    readonly property color textOnAccent: "#ffffff"
    readonly property color focusRing: "#f0a830"
    readonly property color danger: "#c62828"
    readonly property color dangerSoft: "#fdecec"
    readonly property color success: "#2e7d32"
    readonly property color successSoft: "#e9f5ea"
    readonly property color barrier: "#99080b14"
    readonly property color disabledFill: "#e4e7ef"
    readonly property color disabledText: "#9aa1b2"

    // Shapes and motion.
    readonly property int radius: 8
    readonly property int radiusLarge: 14
    readonly property int controlHeight: 40
    readonly property int pageTransitionMs: 240
    readonly property int themeChangeMs: 200

    // Type scale, multiplied by the system text scale; the root view sets it from
    // AppPlatform.textScale (clamped at 1.3). Kept out of this file so that it imports nothing
    // of its own module (Qt 6.4 reports cycles between singletons that do).
    property real textScale: 1
    readonly property real fontSmall: 12 * textScale
    readonly property real fontBody: 14 * textScale
    readonly property real fontLarge: 16 * textScale
    readonly property real fontTitle: 22 * textScale
    readonly property real fontDisplay: 32 * textScale
}

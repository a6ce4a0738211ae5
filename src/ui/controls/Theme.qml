pragma Singleton
import QtQuick

// The one place for the look: every colour, radius, spacing step, type size and duration that a
// screen uses comes from here.
QtObject {
    // Surfaces
    readonly property color background: "#0a0e1a"
    readonly property color backgroundTop: "#0d1426"
    readonly property color backgroundBottom: "#070a13"
    readonly property color gridLine: "#0affffff"
    readonly property color accentGlow: "#1a2563eb"
    readonly property color surface: "#111827"
    readonly property color surfaceRaised: "#1a2233"
    readonly property color surfaceHover: "#222c40"
    readonly property color border: "#263045"
    readonly property color borderStrong: "#34405a"
    readonly property color backdrop: "#cc000000"
    readonly property color transparent: "transparent"

    // Text
    readonly property color text: "#f5f7fb"
    readonly property color textSecondary: "#aab4c5"
    readonly property color textMuted: "#6f7b90"
    readonly property color textOnPrimary: "#ffffff"
    readonly property color link: "#60a5fa"
    readonly property color linkHover: "#93c5fd"

    // Actions
    readonly property color primary: "#2563eb"
    readonly property color primaryHover: "#1d4ed8"
    readonly property color primaryPressed: "#1e40af"
    readonly property color danger: "#dc2626"
    readonly property color dangerHover: "#b91c1c"
    readonly property color dangerText: "#f87171"
    readonly property color secondary: "#1f2937"
    readonly property color secondaryHover: "#2b3648"
    readonly property color ghostHover: "#1c2536"
    readonly property color outlineHover: "#162033"

    // Focus and keyboard highlight
    readonly property color focusRing: "#0080ff"
    readonly property color focusGlow: Qt.rgba(59 / 255, 130 / 255, 246 / 255, 0.4)
    readonly property color highlightFill: "#1f3b82f6"
    readonly property color highlightBorder: "#3b82f6"

    // Message boxes and badges
    readonly property color errorFill: "#2a1215"
    readonly property color errorBorder: "#7f1d1d"
    readonly property color errorText: "#fca5a5"
    readonly property color successFill: "#0f2a1c"
    readonly property color successBorder: "#166534"
    readonly property color successText: "#86efac"
    readonly property color badgeFill: "#152544"
    readonly property color badgeBorder: "#1e3a8a"
    readonly property color badgeText: "#93c5fd"
    readonly property color amber: "#f59e0b"
    readonly property color amberFill: "#26f59e0b"
    readonly property color amberBorder: "#66f59e0b"
    readonly property color noticeFill: "#2a2110" // opaque: a notice floats over the screens
    readonly property color live: "#22c55e"
    readonly property color favorite: "#facc15"

    // Players
    readonly property color video: "#000000"
    readonly property color videoScrim: "#80000000"
    readonly property color videoBand: "#b3000000"
    readonly property color liveBadge: "#dc2626"

    // Programme guide
    readonly property color guideRowFocused: "#142036"
    readonly property color guideRowPlaying: "#1d3461"
    readonly property color guideBlock: "#162033"
    readonly property color guideBlockCurrent: "#1e3a8a"
    readonly property color guideBlockBorder: "#263045"
    readonly property color nowLine: "#ef4444"
    readonly property color catchup: "#2dd4bf"
    readonly property color guideBlockCatchup: "#10262b"
    readonly property color guideBlockCatchupBorder: "#1d4d52"

    // Shape
    readonly property int radiusSmall: 6
    readonly property int radius: 8
    readonly property int radiusLarge: 12
    readonly property int radiusPill: 999
    readonly property int borderWidth: 1
    readonly property int caretWidth: 2
    readonly property int caretBlinkMs: 530

    // Spacing (a 4-pixel scale)
    readonly property int spacingXs: 4
    readonly property int spacingSm: 8
    readonly property int spacing: 12
    readonly property int spacingMd: 16
    readonly property int spacingLg: 24
    readonly property int spacingXl: 32
    readonly property int spacingXxl: 48

    // Type sizes (pixels)
    readonly property int fontXs: 12
    readonly property int fontSm: 14
    readonly property int fontBase: 16
    readonly property int fontLg: 18
    readonly property int fontXl: 22
    readonly property int font2xl: 28
    readonly property int fontDisplay: 44
    readonly property string fontFamily: Qt.application.font.family // qmllint disable type

    // The main window (logical pixels)
    readonly property int windowWidth: 1400
    readonly property int windowHeight: 900
    readonly property int windowMinimumWidth: 800
    readonly property int windowMinimumHeight: 600

    // Control metrics
    readonly property int buttonHeight: 40
    readonly property int buttonHeightSmall: 36
    readonly property int fieldHeight: 40
    readonly property int dialogMaxWidth: 512
    readonly property int gridStep: 48
    readonly property int headerHeight: 56
    readonly property int navEntryHeight: 40
    readonly property int iconSize: 20
    readonly property int iconSizeSmall: 16

    // Focus look
    readonly property int focusRingWidth: 3
    readonly property int focusRingOffset: 3
    readonly property int focusRingRestOffset: 2
    readonly property real focusScale: 1.05
    // Wide controls (fields, list rows) grow at most this much on each side, so they never cover
    // their neighbours.
    readonly property int focusGrowMax: 6
    readonly property int focusGlowBlur: 16

    // Durations (milliseconds)
    readonly property int durationFocus: 150
    readonly property int durationFast: 120
    readonly property int durationSidebar: 200
    // The sidebar's widths: expanded and collapsed navigation, and on the live page (where the
    // accordion follows the navigation) expanded and collapsed.
    readonly property int sidebarNavWidth: 180
    readonly property int sidebarNavCollapsedWidth: 52
    readonly property int sidebarLiveWidth: 400
    readonly property int sidebarLiveCollapsedWidth: 260
    function sidebarWidth(state, livePage) {
        if (state === 1)
            return livePage ? sidebarLiveCollapsedWidth : sidebarNavCollapsedWidth;
        if (state === 2)
            return livePage ? sidebarLiveWidth : sidebarNavWidth;
        return 0;
    }
    readonly property int durationPulse: 1200
    readonly property int durationCardFade: 500
}

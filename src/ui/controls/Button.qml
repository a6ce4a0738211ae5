import QtQuick
import QtQuick.Templates as T

// The standard push button. Variants: "default" (primary fill), "destructive", "outline",
// "secondary", "ghost" (no fill until hovered); sizes "default" (40 px) and "sm" (36 px).
// Enter, Return and Space press it; disabled it ignores pointer and keys and shows at half opacity.
// `iconName` puts a kit icon before the text; `iconSpinning` turns it (a refresh that runs).
T.Button {
    id: control

    property string iconName
    property bool iconSpinning: false
    property string variant: "default"
    property string size: "default"
    // Text colour for variants that have no fill of their own (a red "Logout", say).
    property color textColor: variant === "default" || variant === "destructive" ? Theme.textOnPrimary
                                                                                  : Theme.text

    readonly property bool filled: variant === "default" || variant === "destructive"

    implicitHeight: size === "sm" ? Theme.buttonHeightSmall : Theme.buttonHeight
    implicitWidth: Math.max(implicitHeight, implicitContentWidth + leftPadding + rightPadding)
    leftPadding: size === "sm" ? Theme.spacing : Theme.spacingMd
    rightPadding: leftPadding
    font.pixelSize: Theme.fontSm
    font.weight: Font.DemiBold
    opacity: enabled ? 1 : 0.5
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.Button
    Accessible.name: text

    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    contentItem: Item { // qmllint disable deferred-property-id
        id: content
        readonly property real iconSpace: buttonIcon.visible ? buttonIcon.width + Theme.spacingSm : 0
        implicitWidth: iconSpace + label.implicitWidth
        implicitHeight: label.implicitHeight

        Row {
            anchors.centerIn: parent
            spacing: Theme.spacingSm
            SpinningIcon {
                id: buttonIcon
                anchors.verticalCenter: parent.verticalCenter
                visible: control.iconName.length > 0
                width: Theme.iconSizeSmall
                height: Theme.iconSizeSmall
                name: control.iconName
                color: control.textColor
                spinning: control.iconSpinning
            }
            Label {
                id: label
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, content.width - content.iconSpace)
                text: control.text
                font: control.font
                color: control.textColor
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
        }
    }

    background: Rectangle {
        radius: Theme.radius
        border.width: control.variant === "outline" ? Theme.borderWidth : 0
        border.color: Theme.borderStrong
        color: {
            switch (control.variant) {
            case "destructive":
                return control.down || control.hovered ? Theme.dangerHover : Theme.danger;
            case "outline":
                return control.hovered ? Theme.outlineHover : Theme.transparent;
            case "secondary":
                return control.hovered ? Theme.secondaryHover : Theme.secondary;
            case "ghost":
                return control.hovered ? Theme.ghostHover : Theme.transparent;
            default:
                return control.down ? Theme.primaryPressed
                                    : control.hovered ? Theme.primaryHover : Theme.primary;
            }
        }
        Behavior on color {
            ColorAnimation { duration: Theme.durationFast }
        }
    }

    FocusMarker {
        radius: Theme.radius
    }
}

pragma ComponentBehavior: Bound
import QtQuick
import Kelora.Controls
import Kelora.Shell

// The greeting for a signed-out user: what the player does, the platforms it comes to, and the
// way to sign in or sign up.
FocusScope {
    id: root

    signal signIn
    signal signUp

    readonly property int columnWidth: Math.min(960, width - 2 * Theme.spacingXl)

    AppBackground {
        anchors.fill: parent
    }

    ScrollPage {
        id: page
        objectName: "landingPage"
        anchors.fill: parent
        focus: true
        contentHeight: content.implicitHeight + 2 * Theme.spacingXxl

        Column {
            id: content
            x: (page.width - width) / 2
            y: Theme.spacingXxl
            width: root.columnWidth
            spacing: Theme.spacingXxl

            // Hero
            Column {
                width: parent.width
                spacing: Theme.spacingLg

                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: badge.implicitWidth + 2 * Theme.spacing
                    height: badge.implicitHeight + Theme.spacingSm
                    radius: height / 2
                    color: Theme.badgeFill
                    border.width: Theme.borderWidth
                    border.color: Theme.badgeBorder
                    Label {
                        id: badge
                        anchors.centerIn: parent
                        text: "Version " + AppInfo.version
                        color: Theme.badgeText
                        font.pixelSize: Theme.fontXs
                        font.weight: Font.Medium
                    }
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: Theme.spacing
                    Logo {
                        anchors.verticalCenter: parent.verticalCenter
                        pixelSize: 48
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: AppInfo.name
                        color: Theme.text
                        font.pixelSize: Theme.fontDisplay
                        font.weight: Font.Bold
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                }
                Label {
                    width: Math.min(parent.width, 640)
                    anchors.horizontalCenter: parent.horizontalCenter
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "IPTV player for live TV, movies, and series across web, desktop, mobile, and TV screens."
                    color: Theme.textSecondary
                    font.pixelSize: Theme.fontLg
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: Theme.spacing
                    Button {
                        objectName: "landingSignIn"
                        text: "Sign In"
                        width: 140
                        onClicked: root.signIn()
                    }
                    Button {
                        objectName: "landingSignUp"
                        text: "Sign Up"
                        variant: "outline"
                        width: 140
                        onClicked: root.signUp()
                    }
                }
            }

            // What it does
            Panel {
                width: parent.width
                height: features.implicitHeight + 2 * Theme.spacingLg

                Column {
                    id: features
                    x: Theme.spacingLg
                    y: Theme.spacingLg
                    width: parent.width - 2 * Theme.spacingLg
                    spacing: Theme.spacingMd

                    Label {
                        text: "Built for IPTV libraries"
                        color: Theme.text
                        font.pixelSize: Theme.fontXl
                        font.weight: Font.DemiBold
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Grid {
                        id: featureGrid
                        width: parent.width
                        columns: width > 640 ? 2 : 1
                        spacing: Theme.spacing
                        Repeater {
                            model: [
                                "Manage M3U and Xtream Codes playlists from one account.",
                                "Watch live TV, movies, and series with fast category browsing.",
                                "Keep favorites, hidden categories, and display preferences synced.",
                                "Fetch provider data directly on each client so your streams stay local."
                            ]
                            delegate: Rectangle {
                                required property string modelData
                                width: (featureGrid.width - (featureGrid.columns - 1) * featureGrid.spacing) / featureGrid.columns
                                height: Math.max(64, line.implicitHeight + 2 * Theme.spacingMd)
                                radius: Theme.radius
                                color: Theme.surfaceRaised
                                border.width: Theme.borderWidth
                                border.color: Theme.border
                                Label {
                                    id: line
                                    anchors.fill: parent
                                    anchors.margins: Theme.spacingMd
                                    verticalAlignment: Text.AlignVCenter
                                    wrapMode: Text.Wrap
                                    text: parent.modelData
                                    color: Theme.textSecondary
                                    font.pixelSize: Theme.fontSm
                                }
                            }
                        }
                    }
                }
            }

            // Where it runs
            Column {
                width: parent.width
                spacing: Theme.spacingMd

                Label {
                    text: "Supported platforms"
                    color: Theme.text
                    font.pixelSize: Theme.fontXl
                    font.weight: Font.DemiBold
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Label {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: "One account, multiple app shells. Each platform keeps same playlists and preferences while matching input style and runtime limits."
                    color: Theme.textSecondary
                    font.pixelSize: Theme.fontSm
                }
                Grid {
                    id: platformGrid
                    width: parent.width
                    columns: width > 720 ? 4 : 2
                    spacing: Theme.spacing
                    Repeater {
                        model: PlatformCards {}
                        delegate: Rectangle {
                            id: card
                            required property string name
                            required property string note
                            required property string status
                            required property bool current
                            width: (platformGrid.width - (platformGrid.columns - 1) * platformGrid.spacing) / platformGrid.columns
                            height: 148
                            radius: Theme.radiusLarge
                            color: Theme.surface
                            border.width: Theme.borderWidth
                            border.color: current ? Theme.highlightBorder : Theme.border
                            Accessible.role: Accessible.StaticText
                            Accessible.name: name + ". " + note + " " + status

                            Column {
                                anchors.fill: parent
                                anchors.margins: Theme.spacingMd
                                spacing: Theme.spacingSm
                                Label {
                                    text: card.name
                                    color: Theme.text
                                    font.pixelSize: Theme.fontBase
                                    font.weight: Font.DemiBold
                                }
                                Label {
                                    width: parent.width
                                    wrapMode: Text.Wrap
                                    text: card.note
                                    color: Theme.textMuted
                                    font.pixelSize: Theme.fontXs
                                }
                            }
                            Label {
                                anchors.left: parent.left
                                anchors.bottom: parent.bottom
                                anchors.margins: Theme.spacingMd
                                text: card.status
                                color: card.current ? Theme.successText : Theme.textMuted
                                font.pixelSize: Theme.fontXs
                                font.weight: Font.Medium
                            }
                        }
                    }
                }
            }
        }
    }
}

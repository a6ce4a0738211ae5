pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Kelora.Core
import Kelora.Controls
import Kelora.Search

// The Search screen: the results panel on the left, the search form and the section filters on
// the right. Typing searches after a pause, Enter or "Search" at once; ArrowDown moves from the
// field into the results, where the arrows walk the rows and Enter opens a box or an item.
FocusScope {
    id: root

    property alias dataModel: search.dataModel
    readonly property alias model: search
    readonly property alias resultList: list

    // An item was chosen: the request for MainShell::openItem.
    signal openItem(var request)

    SearchModel {
        id: search
        onOpenRequested: request => root.openItem(request)
    }

    // Coming to the page is coming to type.
    Component.onCompleted: field.forceActiveFocus(Qt.OtherFocusReason)

    function focusRow(from, step) {
        for (let i = from; i >= 0 && i < list.count; i += step) {
            if (search.results.data(search.results.index(i, 0), SearchResultsModel.KindRole)
                    === SearchResultsModel.Empty)
                continue;
            list.currentIndex = i;
            list.positionViewAtIndex(i, ListView.Contain);
            const row = list.itemAtIndex(i);
            if (row)
                row.forceActiveFocus(Qt.TabFocusReason);
            return true;
        }
        return false;
    }

    Panel {
        id: resultsPanel
        objectName: "searchResults"
        x: Theme.spacingLg
        y: Theme.spacingLg
        width: 276
        height: parent.height - 2 * Theme.spacingLg

        Label {
            id: heading
            x: Theme.spacingMd
            y: Theme.spacingMd
            text: "Search results"
            color: Theme.text
            font.pixelSize: Theme.fontLg
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
        }
        Label {
            id: message
            objectName: "searchMessage"
            x: Theme.spacingMd
            anchors.top: heading.bottom
            anchors.topMargin: Theme.spacingSm
            width: parent.width - 2 * Theme.spacingMd
            visible: text.length > 0
            text: search.message
            color: Theme.textSecondary
            font.pixelSize: Theme.fontSm
            wrapMode: Text.WordWrap
        }

        ListView {
            id: list
            objectName: "searchResultList"
            anchors.top: message.visible ? message.bottom : heading.bottom
            anchors.topMargin: Theme.spacing
            anchors.bottom: parent.bottom
            anchors.bottomMargin: Theme.spacingSm
            width: parent.width
            visible: search.showSections
            clip: true
            spacing: Theme.spacingXs
            model: search.results
            boundsBehavior: Flickable.StopAtBounds
            keyNavigationEnabled: false
            currentIndex: -1

            delegate: T.AbstractButton {
                id: row

                required property int index
                required property int kind
                required property string section
                required property string label
                required property string meta
                required property string iconName
                required property int count
                required property bool expanded
                required property string itemId
                required property string accessibleName
                required property string picture

                readonly property bool isEmpty: kind === SearchResultsModel.Empty
                readonly property bool isSection: kind === SearchResultsModel.Section
                readonly property bool isGroup: kind === SearchResultsModel.Group
                readonly property bool isItem: kind === SearchResultsModel.Item
                readonly property int indent: isGroup ? Theme.spacingMd : isItem ? Theme.spacingXl : 0
                // A programme still to come can be reminded of.
                readonly property var programme: isItem && section === "programs" ? search.requestAt(index) : ({})
                readonly property bool remindable: programme.start * 1000 > Date.now() && !!programme.streamId

                objectName: isEmpty ? "searchEmpty:" + section
                            : isSection ? "searchSection:" + section
                            : isGroup ? "searchGroup:" + section + ":" + label
                            : "searchItem:" + itemId
                // Room for the focus ring, which the list clips.
                x: Theme.spacing
                width: ListView.view.width - 2 * Theme.spacing
                implicitHeight: isItem ? 52 : isGroup ? 34 : 40
                z: activeFocus ? 1 : 0
                enabled: !isEmpty
                hoverEnabled: true
                focusPolicy: isEmpty ? Qt.NoFocus : Qt.StrongFocus

                Accessible.role: isEmpty ? Accessible.StaticText : Accessible.Button
                Accessible.name: accessibleName

                onClicked: {
                    list.currentIndex = index;
                    search.activate(index);
                }
                Keys.onReturnPressed: row.clicked()
                Keys.onEnterPressed: row.clicked()
                Keys.onUpPressed: {
                    if (!root.focusRow(index - 1, -1))
                        field.forceActiveFocus(Qt.TabFocusReason);
                }
                Keys.onDownPressed: root.focusRow(index + 1, 1)

                background: Rectangle {
                    x: row.indent
                    width: row.width - x
                    radius: Theme.radiusSmall
                    color: row.isEmpty || row.isSection ? Theme.surfaceRaised
                           : row.hovered ? Theme.ghostHover : Theme.transparent
                    border.width: row.isEmpty || row.isSection ? Theme.borderWidth : 0
                    border.color: Theme.border
                }

                contentItem: Item { // qmllint disable deferred-property-id
                    Icon {
                        id: chevron
                        visible: row.isSection || row.isGroup
                        anchors.verticalCenter: parent.verticalCenter
                        x: row.indent + (row.isSection ? Theme.spacingXs : 0)
                        width: Theme.iconSizeSmall
                        height: Theme.iconSizeSmall
                        name: row.expanded ? "chevron-down" : "chevron-right"
                        color: Theme.textSecondary
                    }
                    Icon {
                        id: sectionIcon
                        visible: row.isSection
                        anchors.verticalCenter: parent.verticalCenter
                        x: chevron.x + chevron.width + Theme.spacingXs
                        width: Theme.iconSizeSmall
                        height: Theme.iconSizeSmall
                        name: row.iconName
                        color: Theme.link
                    }
                    // The channel's logo or the movie's or series' poster.
                    Rectangle {
                        id: picture
                        visible: row.isItem
                        anchors.verticalCenter: parent.verticalCenter
                        x: row.indent + Theme.spacingXs
                        width: row.section === "channels" || row.section === "programs" ? 44 : 30
                        height: 44
                        radius: Theme.radiusSmall
                        color: Theme.surfaceRaised
                        clip: true
                        Icon {
                            anchors.centerIn: parent
                            visible: pictureImage.status !== Image.Ready
                            width: Theme.iconSizeSmall
                            height: Theme.iconSizeSmall
                            name: row.iconName
                            color: Theme.textMuted
                        }
                        RemoteImage {
                            id: pictureImage
                            objectName: "searchPicture"
                            anchors.fill: parent
                            address: row.isItem ? row.picture : ""
                            asynchronous: true
                            fillMode: row.section === "channels" || row.section === "programs" ? Image.PreserveAspectFit
                                                                                                  : Image.PreserveAspectCrop
                            sourceSize.width: 88
                            sourceSize.height: 88
                        }
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        x: row.isSection ? sectionIcon.x + sectionIcon.width + Theme.spacingSm
                           : row.isGroup ? chevron.x + chevron.width + Theme.spacingXs
                           : row.isItem ? picture.x + picture.width + Theme.spacingSm
                           : row.indent + Theme.spacing
                        width: parent.width - x - Theme.spacingXs - (row.remindable ? remind.width : 0)
                        Label {
                            width: parent.width
                            text: row.isGroup ? row.label + " (" + row.count + ")" : row.label
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: row.isEmpty ? Theme.textMuted : row.isItem && !row.hovered ? Theme.textSecondary
                                                                                              : Theme.text
                            font.pixelSize: row.isItem ? Theme.fontXs + 1 : Theme.fontSm
                            font.weight: row.isSection || row.isGroup ? Font.DemiBold : Font.Normal
                        }
                        Label {
                            visible: row.isItem && row.meta.length > 0
                            width: parent.width
                            text: row.meta
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: Theme.textMuted
                            font.pixelSize: Theme.fontXs
                        }
                    }
                    Button {
                        id: remind
                        objectName: "remind:" + row.itemId
                        visible: row.remindable
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        size: "sm"
                        variant: "outline"
                        text: {
                            Reminders.revision; // re-read when the reminders change
                            return row.remindable && Reminders.has(row.programme.playlistId, row.programme.streamId,
                                                                   Number(row.programme.start))
                                   ? "Reminder set" : "Remind me";
                        }
                        onClicked: Reminders.add(row.programme)
                    }
                }

                FocusMarker {
                    radius: Theme.radiusSmall
                }
            }
        }
    }

    Item {
        id: controls
        objectName: "searchControls"
        anchors.left: resultsPanel.right
        anchors.leftMargin: Theme.spacingLg
        anchors.right: parent.right
        anchors.rightMargin: Theme.spacingLg
        y: Theme.spacingLg

        Column {
            width: Math.min(parent.width, 640)
            spacing: Theme.spacing

            Label {
                text: "Search term"
                color: Theme.text
                font.pixelSize: Theme.fontSm
                font.weight: Font.Medium
            }
            Row {
                width: parent.width
                spacing: Theme.spacingMd
                TextField {
                    id: field
                    objectName: "searchField"
                    width: parent.width - searchButton.width - parent.spacing
                    label: "Search term"
                    placeholderText: "Type title, channel, or program name"
                    focus: true
                    text: search.query
                    onTextEdited: search.query = text
                    Keys.onReturnPressed: search.submit()
                    Keys.onEnterPressed: search.submit()
                    Keys.onDownPressed: root.focusRow(Math.max(0, list.currentIndex), 1)
                }
                Button {
                    id: searchButton
                    objectName: "searchButton"
                    text: "Search"
                    onClicked: search.submit()
                }
            }
            Flow {
                width: parent.width
                spacing: Theme.spacingSm
                Repeater {
                    model: search.filters
                    CheckBox {
                        required property int index
                        required property var modelData
                        objectName: "searchFilter:" + modelData.type
                        text: modelData.label
                        checked: modelData.enabled
                        onToggled: search.setFilter(index, checked)
                    }
                }
            }
        }
    }
}

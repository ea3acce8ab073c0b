pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Dialogs
import QtQuick.Layouts
import Glyphwick
import QuorKit

// The font folders: folders whose fonts are compared beside the installed ones without being
// installed. Each row shows the folder, the number of faces found in it (or why none could be
// read, where the user chose it) and a Remove button; "Add a folder…" opens the folder picker.
// Opened from the primary menu; Escape or Close closes it. From the keyboard, Tab goes through
// each folder (heard with its summary) and its Remove button, then Add and Close; Return and
// Enter press the focused button, or Close when a folder has the focus.
KitDialog {
    id: dialog
    objectName: "fontFoldersDialog"
    required property ContentState view
    width: Math.min(560, parent ? parent.width - 80 : 560)

    onOpened: addButton.forceActiveFocus(Qt.TabFocusReason)

    // Removes a folder; when its Remove button had the keyboard focus, the focus goes on to the
    // folder now in its place (or the one before, or Add), not out of the dialog.
    function remove(index: int, focused: bool) {
        dialog.view.fontFolders.remove(index);
        if (!focused)
            return;
        list.forceLayout();
        const next = list.itemAtIndex(Math.min(index, list.count - 1));
        if (next)
            next.forceActiveFocus(Qt.TabFocusReason);
        else
            addButton.forceActiveFocus(Qt.TabFocusReason);
    }

    Connections {
        target: dialog.view
        function onFontFoldersRequested() {
            dialog.open()
        }
    }

    // A popup is no item: its content carries what a screen reader hears of the dialog.
    // Made at once, not deferred, as its parts have ids: deferring would only spare a content
    // item that a later override replaced, and nothing overrides this one.
    contentItem: ColumnLayout { // qmllint disable deferred-property-id
        spacing: 10
        Accessible.role: Accessible.Dialog
        Accessible.name: title.text
        // A focused button takes Return and Enter first.
        Keys.onReturnPressed: dialog.close()
        Keys.onEnterPressed: dialog.close()

        Text {
            id: title
            text: qsTr("Font folders")
            color: Theme.primaryText
            font.pixelSize: 15
            font.bold: true
        }
        Text {
            Layout.fillWidth: true
            text: qsTr("The fonts in these folders are compared with the installed ones, without being installed.")
            color: Theme.secondaryText
            font.pixelSize: 11
            wrapMode: Text.Wrap
        }
        ListView {
            id: list
            objectName: "fontFolderList"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 260)
            visible: count > 0
            clip: true
            spacing: 6
            boundsBehavior: Flickable.StopAtBounds
            model: dialog.view.fontFolders

            delegate: Rectangle {
                id: row
                required property int index
                required property string path
                required property string summary
                required property string warning
                required property bool problem
                objectName: "fontFolderRow"
                width: ListView.view.width
                implicitHeight: rowLayout.implicitHeight + 16
                radius: 8
                color: Theme.raised

                // A Tab stop of its own, so that the keyboard reaches what was found in it.
                activeFocusOnTab: true
                onActiveFocusChanged: if (activeFocus) list.positionViewAtIndex(row.index, ListView.Contain)
                Accessible.role: Accessible.ListItem
                Accessible.name: row.path + ", " + row.summary + (row.warning.length > 0 ? " " + row.warning : "")

                // Inside the row's edge: the list clips what lies outside it.
                FocusMark {
                    shown: row.activeFocus
                    anchors.margins: 0
                    controlRadius: 4
                }

                RowLayout {
                    id: rowLayout
                    anchors.fill: parent
                    anchors.margins: 8
                    anchors.leftMargin: 12
                    spacing: 10
                    Column {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            width: parent.width
                            text: row.path
                            color: Theme.primaryText
                            font.pixelSize: 12
                            elide: Text.ElideMiddle
                            textFormat: Text.PlainText
                        }
                        Text {
                            objectName: "fontFolderSummary"
                            width: parent.width
                            text: row.summary
                            color: row.problem ? Theme.coral : Theme.secondaryText
                            font.pixelSize: 11
                            wrapMode: Text.Wrap
                        }
                        Text {
                            objectName: "fontFolderWarning"
                            width: parent.width
                            visible: row.warning.length > 0
                            text: row.warning
                            color: Theme.amber
                            font.pixelSize: 11
                            wrapMode: Text.Wrap
                        }
                    }
                    KitButton {
                        objectName: "removeFontFolder"
                        text: qsTr("Remove")
                        Accessible.name: qsTr("Remove %1").arg(row.path)
                        onActiveFocusChanged: if (activeFocus) list.positionViewAtIndex(row.index, ListView.Contain)
                        onClicked: dialog.remove(row.index, activeFocus)
                    }
                }
            }
        }
        Text {
            objectName: "noFontFolder"
            visible: list.count === 0
            text: qsTr("No folder yet.")
            color: Theme.tertiaryText
            font.pixelSize: 11
        }
        RowLayout {
            Layout.topMargin: 6
            Layout.fillWidth: true
            spacing: 10
            KitButton {
                id: addButton
                objectName: "addFontFolder"
                text: qsTr("Add a folder…")
                onClicked: folderPicker.open()
            }
            Item {
                Layout.fillWidth: true
            }
            KitButton {
                objectName: "closeFontFolders"
                text: qsTr("Close")
                isDefault: true
                onClicked: dialog.close()
            }
        }
    }

    FolderDialog {
        id: folderPicker
        objectName: "fontFolderPicker"
        title: qsTr("Choose a folder of fonts")
        onAccepted: dialog.view.fontFolders.add(selectedFolder)
    }
}

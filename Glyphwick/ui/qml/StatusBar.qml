pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Glyphwick

// The face count, the model's status line and the shortcut hints.
Rectangle {
    id: statusBar
    required property ContentState view

    implicitHeight: row.implicitHeight + 12
    color: Theme.panel
    Accessible.role: Accessible.StatusBar
    Accessible.name: statusText.text

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        height: 1
        color: Theme.hairline
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        spacing: 14

        Row {
            spacing: 6
            Item {
                width: 6
                height: 6
                anchors.verticalCenter: parent.verticalCenter
                Glow {
                    anchors.fill: parent
                    spread: 3
                    strength: 0.6
                    cornerRadius: 3
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 3
                    color: Theme.accent
                }
            }
            Text {
                objectName: "faceCountText"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                readonly property int inFolders: statusBar.view.model.folderFaceCount
                text: inFolders > 0
                      ? qsTr("On this computer · %1 fonts + %2 in folders").arg(statusBar.view.model.faceCount - inFolders).arg(inFolders)
                      : qsTr("On this computer · %1 fonts").arg(statusBar.view.model.faceCount)
                color: Theme.secondaryText
                font.pixelSize: 10
            }
        }
        Text {
            id: statusText
            objectName: "statusText"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
            text: statusBar.view.model.statusText
            textFormat: Text.PlainText // file names are never markup
            color: Theme.tertiaryText
            font.pixelSize: 10
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Item {
            Layout.minimumWidth: 8
        }
        Repeater {
            model: [
                { key: qsTr("Ctrl+O"), word: qsTr("open") },
                { key: qsTr("Shift+Ctrl+V"), word: qsTr("paste") },
                { key: qsTr("Ctrl+Enter"), word: qsTr("scan") }
            ]
            Row {
                id: shortcut
                required property var modelData
                spacing: 5
                KeyCap {
                    anchors.verticalCenter: parent.verticalCenter
                    key: shortcut.modelData.key
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: shortcut.modelData.word
                    color: Theme.secondaryText
                    font.pixelSize: 10
                }
            }
        }
    }
}

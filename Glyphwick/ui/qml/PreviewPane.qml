import QtQuick
import QtQuick.Layouts
import Glyphwick

// The loaded picture (or its silhouette) with what to do next: check the lines, then scan.
ColumnLayout {
    id: previewPane
    required property ContentState view
    readonly property bool silhouette: view.preview === ContentState.Silhouette
    spacing: 0

    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Rectangle {
            anchors.fill: parent
            color: Qt.rgba(0, 0, 0, 0.35)
        }
        Image {
            objectName: "previewImage"
            anchors.fill: parent
            anchors.margins: 28
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            smooth: true
            sourceSize: Qt.size(Math.ceil(width * 2), Math.ceil(height * 2))
            source: previewPane.view.displayedPictureUrl
        }
        Pill {
            objectName: "previewPill"
            x: 14
            y: 14
            text: (previewPane.silhouette ? qsTr("Silhouette") : qsTr("Picture")).toUpperCase()
            tint: previewPane.silhouette ? Theme.accent : "white"
        }
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: bar.implicitHeight + 24
        color: Theme.panel
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            height: 1
            color: Theme.hairline
        }
        RowLayout {
            id: bar
            anchors.fill: parent
            anchors.leftMargin: 18
            anchors.rightMargin: 18
            anchors.topMargin: 12
            anchors.bottomMargin: 12
            spacing: 14
            Icon {
                name: "text-cursor"
                size: 16
                color: Theme.accent
            }
            Column {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    width: parent.width
                    elide: Text.ElideRight
                    text: qsTr("Check the text of each line, on the left.")
                    color: Theme.primaryText
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                }
                Text {
                    width: parent.width
                    elide: Text.ElideRight
                    text: qsTr("Then scan: every font on your computer is compared with the silhouette.")
                    color: Theme.secondaryText
                    font.pixelSize: 12
                }
            }
            PrimaryButtonStyle {
                objectName: "previewScanButton"
                enabled: previewPane.view.canScan
                waitReason: previewPane.view.scanWaitReason
                iconName: "wand-and-stars"
                text: qsTr("Scan")
                onClicked: previewPane.view.model.startScan()
            }
        }
    }
}

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Glyphwick

// The enlarged overlay of one result, over the window (which it blocks while shown): the name,
// slant and width and score, the pictures (at most 190 high each), the colours' meaning, Copy
// the name, and Close (Escape). The pictures are the model's current ones for that face.
Popup {
    id: sheet
    required property ContentState view
    // As wide as the widest picture at its shown height, at least 720, within the window.
    readonly property real naturalWidth: Math.max(720, pictures.naturalWidth + 24 + 2 * padding)

    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 22
    width: Math.max(720, Math.min(naturalWidth, (parent ? parent.width : 720) - 80))
    height: Math.min(implicitHeight, (parent ? parent.height : 600) - 80)
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.5)
    }
    background: Rectangle {
        color: Theme.panel
        radius: 12
        border.color: Theme.hairline
        border.width: 1
    }

    onClosed: view.closeZoom()
    Connections {
        target: sheet.view
        function onZoomedChanged() {
            if (sheet.view.zoomed && !sheet.opened)
                sheet.open()
            else if (!sheet.view.zoomed && sheet.visible)
                sheet.close()
        }
    }

    // Made at once, not deferred, as its parts have ids: deferring would only spare a content
    // item that a later override replaced, and nothing overrides this one.
    contentItem: ColumnLayout { // qmllint disable deferred-property-id
        spacing: 14

        RowLayout {
            Layout.fillWidth: true
            Column {
                Layout.fillWidth: true
                spacing: 3
                Text {
                    objectName: "sheetName"
                    width: parent.width
                    text: sheet.view.zoomedName
                    color: Theme.primaryText
                    font.pixelSize: 17
                    font.bold: true
                    elide: Text.ElideMiddle
                    textFormat: Text.PlainText
                }
                Text {
                    objectName: "sheetSlantWidth"
                    text: sheet.view.zoomedSlantWidthLabel
                    color: Theme.tertiaryText
                    font.pixelSize: 11
                    textFormat: Text.PlainText
                }
            }
            Text {
                objectName: "sheetScore"
                text: sheet.view.zoomedScoreText
                color: sheet.view.zoomedScoreColor.length > 0 ? Theme[sheet.view.zoomedScoreColor] : Theme.secondaryText
                font.family: Theme.fixedFamily
                font.pixelSize: 18
                font.bold: true
            }
        }
        Rectangle {
            objectName: "sheetPictures"
            visible: sheet.view.zoomedOverlays.length > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: pictures.implicitHeight + 24
            Layout.minimumHeight: Math.min(pictures.implicitHeight + 24, 214)
            radius: 10
            color: "black"
            border.color: Theme.hairline
            border.width: 1
            Flickable {
                anchors.fill: parent
                anchors.margins: 12
                clip: true
                contentHeight: pictures.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                Column {
                    id: pictures
                    // The widest picture at its shown height.
                    property real naturalWidth: 0
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: sheet.view.zoomedOverlays
                        onItemAdded: pictures.measure()
                        onItemRemoved: pictures.measure()
                        Image {
                            required property url modelData
                            objectName: "sheetPicture"
                            readonly property real fitHeight: implicitHeight > 0
                                ? Math.min(190, implicitHeight, pictures.width * implicitHeight / Math.max(1, implicitWidth)) : 0
                            anchors.horizontalCenter: parent.horizontalCenter
                            height: fitHeight
                            width: implicitHeight > 0 ? implicitWidth * fitHeight / implicitHeight : 0
                            fillMode: Image.PreserveAspectFit
                            smooth: true
                            sourceSize.height: 190
                            source: modelData
                            onImplicitWidthChanged: pictures.measure()
                        }
                    }
                    function measure() {
                        let widest = 0
                        for (let i = 0; i < children.length; ++i) {
                            const child = children[i]
                            if (child.implicitHeight > 0)
                                widest = Math.max(widest, child.implicitWidth * Math.min(190, child.implicitHeight) / child.implicitHeight)
                        }
                        naturalWidth = widest
                    }
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            ColorLegend {
            }
            Item {
                Layout.fillWidth: true
            }
            QuietButtonStyle {
                objectName: "sheetCopyButton"
                text: qsTr("Copy the name")
                onClicked: sheet.view.copyZoomedName()
            }
            PrimaryButtonStyle {
                objectName: "sheetCloseButton"
                tint: Theme.accent
                text: qsTr("Close")
                onClicked: sheet.view.closeZoom()
            }
        }
    }
}

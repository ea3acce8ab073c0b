import QtQuick
import QtQuick.Shapes
import Glyphwick

// What the application does, with the buttons to choose or paste a picture.
Item {
    id: welcome
    required property ContentState view
    signal chooseFile()

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeColor: "transparent"
            fillGradient: RadialGradient {
                centerX: welcome.width / 2
                centerY: welcome.height / 2
                centerRadius: 520
                focalX: centerX
                focalY: centerY
                focalRadius: 10
                GradientStop { position: 0; color: Theme.withOpacity(Theme.accent, 0.22) }
                GradientStop { position: 0.5; color: Theme.withOpacity(Theme.lilac, 0.05) }
                GradientStop { position: 1; color: "transparent" }
            }
            startX: 0
            startY: 0
            PathLine { x: welcome.width; y: 0 }
            PathLine { x: welcome.width; y: welcome.height }
            PathLine { x: 0; y: welcome.height }
            PathLine { x: 0; y: 0 }
        }
    }
    DashedRoundRect {
        anchors.fill: parent
        anchors.margins: 22
        radius: 18
        strokeWidth: 1.2
        strokeColor: Theme.hairline
        dash: 7
        gap: 6
    }

    Column {
        anchors.centerIn: parent
        width: parent.width - 44
        spacing: 18

        BrandTile {
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Text {
            objectName: "welcomeTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.StyledText
            text: qsTr("Drop a picture.") + "<br><font color=\"" + Theme.accent + "\">" + qsTr("Find its font.") + "</font>"
            color: Theme.primaryText
            font.pixelSize: 40
            font.bold: true
        }
        Text {
            objectName: "welcomeDescription"
            x: 40
            width: parent.width - 80
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("quorGlyphwick reads the text, cuts out the letters and compares them with every font installed on your computer.\nThe closest come first, with an overlay to check by eye.")
            color: Theme.secondaryText
            font.pixelSize: 14
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            topPadding: 4
            spacing: 10
            PrimaryButtonStyle {
                objectName: "chooseButton"
                anchors.verticalCenter: parent.verticalCenter
                big: true
                spacing: 10
                text: qsTr("Choose a picture…")
                badge: qsTr("Ctrl+O")
                badgeInset: 2
                onClicked: welcome.chooseFile()
            }
            QuietButtonStyle {
                objectName: "pasteScreenshotButton"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Paste a screenshot")
                onClicked: welcome.view.model.pasteFromClipboard()
            }
        }
        Text {
            objectName: "formatsLine"
            width: parent.width
            topPadding: 6
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            readonly property int inFolders: welcome.view.model.folderFaceCount
            text: "PNG · JPG · HEIC · PDF   ·   "
                  + (inFolders > 0
                     ? qsTr("%1 fonts on this computer + %2 in folders   ·   your pictures never leave your computer").arg(welcome.view.model.faceCount - inFolders).arg(inFolders)
                     : qsTr("%1 fonts on this computer   ·   your pictures never leave your computer").arg(welcome.view.model.faceCount))
            color: Theme.tertiaryText
            font.family: Theme.fixedFamily
            font.pixelSize: 11
        }
    }
}

import QtQuick
import Glyphwick

// The scan under way: its progress bar, the percentage and a Stop button.
Item {
    id: progressView
    required property ContentState view

    Column {
        anchors.centerIn: parent
        spacing: 16

        BrandTile {
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Scanning the fonts")
            color: Theme.primaryText
            font.pixelSize: 18
            font.bold: true
        }
        Item {
            objectName: "progressBar"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 320
            height: 5
            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: Theme.hairline
            }
            Accessible.role: Accessible.ProgressBar
            Accessible.name: qsTr("Scanning the fonts")
            // The first pass fills the bar; the second, over the closest faces, reports no
            // progress: an activity moves along the bar until the scan ends.
            Rectangle {
                objectName: "progressFill"
                visible: !progressView.view.refining
                width: Math.max(4, parent.width * progressView.view.progressFraction)
                height: parent.height
                radius: height / 2
                color: Theme.accent
            }
            ActivityBar {
                objectName: "refiningActivity"
                anchors.fill: parent
                showTrack: false
                visible: progressView.view.refining
            }
        }
        Text {
            objectName: "percentageLine"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("%1 %   ·   %2 fonts").arg(progressView.view.progressPercent).arg(progressView.view.model.faceCount)
            color: Theme.tertiaryText
            font.family: Theme.fixedFamily
            font.pixelSize: 11
        }
        QuietButtonStyle {
            objectName: "progressStopButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Stop")
            onClicked: progressView.view.model.cancelScan()
        }
    }
}

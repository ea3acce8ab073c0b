import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Glyphwick
import QuorKit

// Logo, steps, and the three commands (Open, Paste, Scan or Stop) with their shortcuts; the
// application menu at the right end.
Rectangle {
    id: bar
    required property ContentState view
    signal chooseFile()

    implicitHeight: row.implicitHeight + 20
    color: Theme.panel

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.hairline
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 14
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 18

        BrandLogo {
            logoHeight: 20
        }
        StepBar {
            objectName: "stepBar"
            step: bar.view.currentStep
        }
        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 10
        }
        QuietButtonStyle {
            objectName: "openButton"
            text: qsTr("Open…")
            iconName: "photo"
            tip: qsTr("Open a picture (Ctrl+O)")
            onClicked: bar.chooseFile()
        }
        QuietButtonStyle {
            objectName: "pasteButton"
            text: qsTr("Paste")
            iconName: "doc-on-clipboard"
            tip: qsTr("Paste a picture or a screenshot (Shift+Ctrl+V)")
            onClicked: bar.view.model.pasteFromClipboard()
        }
        QuietButtonStyle {
            objectName: "stopButton"
            visible: bar.view.model.scanning
            text: qsTr("Stop")
            onClicked: bar.view.model.cancelScan()
        }
        PrimaryButtonStyle {
            objectName: "scanButton"
            visible: !bar.view.model.scanning
            enabled: bar.view.model.lineCount > 0
            iconName: "wand-and-stars"
            text: qsTr("Scan")
            badge: qsTr("Ctrl+Enter")
            badgeInset: 1.5
            tip: qsTr("Compare the picture with the %1 fonts of this computer (Ctrl+Enter)").arg(bar.view.model.faceCount)
            onClicked: bar.view.model.startScan()
        }
        PrimaryMenu {
            objectName: "primaryMenu"
        }
    }

    Shortcut {
        objectName: "openShortcut"
        sequence: "Ctrl+O"
        onActivated: bar.chooseFile()
    }
    Shortcut {
        objectName: "pasteShortcut"
        sequence: "Shift+Ctrl+V"
        onActivated: bar.view.model.pasteFromClipboard()
    }
    Shortcut {
        objectName: "scanShortcut"
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: bar.view.canScan && !bar.view.zoomed
        onActivated: bar.view.model.startScan()
    }
    Shortcut {
        objectName: "stopShortcut"
        sequence: "Escape"
        // While the enlarged overlay is shown, Escape closes it and nothing else.
        enabled: bar.view.model.scanning && !bar.view.zoomed
        onActivated: bar.view.model.cancelScan()
    }
}

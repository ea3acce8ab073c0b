import QtQuick
import QtQuick.Layouts
import Glyphwick
import QuorKit

// Logo, steps, and the three commands (Open, Paste, Scan or Stop) with their shortcuts; the
// application menu at the right end. Where the bar is too narrow for everything (a narrow window,
// longer French texts) the logo gives way first, to its symbol and then altogether, then the Scan
// button's key badge, then the titles of the steps other than the current one, then the current
// one's: the commands and the menu always show. From the window's least width (1180) up, in both
// languages, the badge and the three titles show.
Rectangle {
    id: bar
    required property ContentState view
    signal chooseFile()

    // Room left for the step bar's titles and the badge once every other item but the logo has
    // its width (the six items' five gaps, and the spring's least width).
    readonly property real spareWithoutLogo: width - row.anchors.leftMargin - row.anchors.rightMargin - 5 * row.spacing
                                             - spring.Layout.minimumWidth - openButton.implicitWidth
                                             - pasteButton.implicitWidth - primaryMenu.implicitWidth
                                             - (view.model.scanning ? stopButton.implicitWidth : scanButton.widthWithoutBadge)
    readonly property real wanted: stepBar.fullWidth + scanButton.badgeWidth
    // The logo as room allows: 2 whole, 1 its symbol, 0 none (each with its gap).
    readonly property int logoShown: spareWithoutLogo - logo.fullWidth - row.spacing >= wanted ? 2
                                   : spareWithoutLogo - logo.compactWidth - row.spacing >= wanted ? 1 : 0
    readonly property real spare: spareWithoutLogo - (logoShown === 2 ? logo.fullWidth + row.spacing
                                                      : logoShown === 1 ? logo.compactWidth + row.spacing : 0)
    readonly property bool roomForBadge: spare >= wanted

    // The same height whether Scan or Stop shows: the tallest item either way.
    implicitHeight: Math.ceil(Math.max(logo.implicitHeight, stepBar.implicitHeight, openButton.implicitHeight,
                                       scanButton.implicitHeight, stopButton.implicitHeight,
                                       primaryMenu.implicitHeight)) + 20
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
            id: logo
            objectName: "brandLogo"
            logoHeight: 20
            visible: bar.logoShown > 0
            compact: bar.logoShown === 1
        }
        StepBar {
            id: stepBar
            objectName: "stepBar"
            step: bar.view.currentStep
            Accessible.role: Accessible.StaticText
            Accessible.name: qsTr("Step %1 of 3: %2").arg(step).arg(titles[Math.max(0, Math.min(2, step - 1))])
            titlesShown: bar.spare >= fullWidth ? 2 : bar.spare >= currentOnlyWidth ? 1 : 0
        }
        Item {
            id: spring
            Layout.fillWidth: true
            Layout.minimumWidth: 10
        }
        QuietButtonStyle {
            id: openButton
            objectName: "openButton"
            text: qsTr("Open…")
            iconName: "photo"
            tip: qsTr("Open a picture (Ctrl+O)")
            onClicked: bar.chooseFile()
        }
        QuietButtonStyle {
            id: pasteButton
            objectName: "pasteButton"
            text: qsTr("Paste")
            iconName: "doc-on-clipboard"
            tip: qsTr("Paste a picture or a screenshot (Shift+Ctrl+V)")
            onClicked: bar.view.model.pasteFromClipboard()
        }
        QuietButtonStyle {
            id: stopButton
            objectName: "stopButton"
            visible: bar.view.model.scanning
            text: qsTr("Stop")
            onClicked: bar.view.model.cancelScan()
        }
        PrimaryButtonStyle {
            id: scanButton
            objectName: "scanButton"
            visible: !bar.view.model.scanning
            enabled: bar.view.canScan
            waitReason: bar.view.scanWaitReason
            iconName: "wand-and-stars"
            text: qsTr("Scan")
            badge: qsTr("Ctrl+Enter")
            badgeInset: 1.5
            showBadge: bar.roomForBadge
            tip: qsTr("Compare the picture with the %1 fonts of this computer (Ctrl+Enter)").arg(bar.view.model.faceCount)
            onClicked: bar.view.model.startScan()
        }
        PrimaryMenu {
            id: primaryMenu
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

import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Glyphwick
import QuorKit

// The quiet button: raised fill (0.6 while pressed) with a hairline edge; the label dims when
// disabled, the fill does not.
T.Button {
    id: control
    property bool small: false
    property string iconName
    property string tip

    readonly property real fillOpacity: down ? 0.6 : 1.0
    readonly property color labelColor: enabled ? Theme.primaryText : Theme.tertiaryText

    spacing: 6
    font.pixelSize: small ? 11 : 12
    font.weight: Font.Medium
    leftPadding: small ? 8 : 10
    rightPadding: small ? 8 : 10
    topPadding: small ? 4 : 6
    bottomPadding: small ? 4 : 6
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    // Tab reaches it (a click does not take the focus from a text field); Space, Return and
    // Enter press it. Its name is its text, its description the tooltip.
    focusPolicy: Qt.TabFocus
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()
    Accessible.name: text
    Accessible.description: tip

    ToolTip.text: tip
    ToolTip.visible: tip.length > 0 && hovered
    ToolTip.delay: 600

    background: Rectangle {
        objectName: "background"
        radius: 7
        color: Theme.withOpacity(Theme.raised, control.fillOpacity)
        border.color: Theme.hairline
        border.width: 1
    }
    contentItem: Row {
        spacing: control.spacing
        Icon {
            visible: control.iconName.length > 0
            anchors.verticalCenter: parent.verticalCenter
            name: control.iconName
            size: control.font.pixelSize + 2
            color: control.labelColor
        }
        Text {
            objectName: "label"
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: control.font
            color: control.labelColor
            visible: text.length > 0
        }
    }

    FocusMark {
        shown: control.visualFocus
        controlRadius: 7
    }
}

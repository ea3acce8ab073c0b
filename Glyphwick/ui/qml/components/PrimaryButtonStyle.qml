import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Glyphwick
import QuorKit

// The filled button: `tint` at full opacity, 0.75 while pressed, 0.35 while disabled; an
// optional symbol before the text and key badge after it.
T.Button {
    id: control
    property color tint: Theme.accent
    property bool big: false
    property string iconName
    property string badge
    property real badgeInset: 1.5
    property string tip
    // Why the button is disabled for now, told to screen readers in place of the tooltip.
    property string waitReason
    // False hides the badge where room is short (the tooltip still names the shortcut).
    property bool showBadge: true
    // The button's width without its badge, and what the badge adds, whether it is shown or not.
    readonly property real widthWithoutBadge: leftPadding + rightPadding + label.implicitWidth
                                              + (iconName.length > 0 ? symbol.size + spacing : 0)
    readonly property real badgeWidth: badge.length > 0 ? keyBadge.implicitWidth + spacing : 0

    readonly property real fillOpacity: !enabled ? 0.35 : down ? 0.75 : 1.0
    readonly property color labelColor: enabled ? "white" : Qt.rgba(1, 1, 1, 0.6)

    spacing: 8
    font.pixelSize: big ? 14 : 12
    font.weight: Font.DemiBold
    leftPadding: big ? 22 : 12
    rightPadding: big ? 22 : 12
    topPadding: big ? 11 : 7
    bottomPadding: big ? 11 : 7
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    // Tab reaches it (a click does not take the focus from a text field); Space, Return and
    // Enter press it. Its name is its text, its description the tooltip, or while it is
    // disabled for a while, why.
    focusPolicy: Qt.TabFocus
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()
    Accessible.name: text
    Accessible.description: !enabled && waitReason.length > 0 ? waitReason : tip

    ToolTip.text: tip
    ToolTip.visible: tip.length > 0 && hovered
    ToolTip.delay: 600

    background: Rectangle {
        objectName: "background"
        radius: control.big ? 10 : 7
        color: Theme.withOpacity(control.tint, control.fillOpacity)
    }
    // Made at once, not deferred, as its parts have ids: deferring would only spare a content
    // item that a later override replaced, and nothing overrides this one.
    contentItem: Row { // qmllint disable deferred-property-id
        spacing: control.spacing
        Icon {
            id: symbol
            visible: control.iconName.length > 0
            anchors.verticalCenter: parent.verticalCenter
            name: control.iconName
            size: control.font.pixelSize + 2
            color: control.labelColor
        }
        Text {
            id: label
            objectName: "label"
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: control.font
            color: control.labelColor
            elide: Text.ElideRight
        }
        KeyBadge {
            id: keyBadge
            objectName: "badge"
            visible: control.showBadge && control.badge.length > 0
            anchors.verticalCenter: parent.verticalCenter
            key: control.badge
            verticalInset: control.badgeInset
        }
    }

    FocusMark {
        shown: control.visualFocus
        controlRadius: control.big ? 10 : 7
    }
}

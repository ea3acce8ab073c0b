import QtQuick
import QtQuick.Layouts
import Glyphwick

// One ranked face: rank badge, name with its slant and width, the score in its colour, the
// overlay strip (when the face has pictures), and the three actions.
Rectangle {
    id: card
    required property ContentState view
    required property int index
    required property int rank
    required property bool best
    required property string displayName
    required property string slantWidthLabel
    required property string scoreText
    required property string scoreColor
    required property var overlays
    required property string sameShapes
    required property var members
    // Tab and Shift+Tab on one of the card's controls: the list moves the focus on, also to the
    // neighbouring card (cards are made and reused as they scroll, in no fixed order). Every
    // control that takes focus in a card reports here:
    //     Keys.onTabPressed: event => card.tabbed(control, !(event.modifiers & Qt.ShiftModifier))
    //     Keys.onBacktabPressed: card.tabbed(control, false)
    signal tabbed(Item from, bool forward)

    // The card's first (forward) or last control that takes focus, focused as by Tab.
    function focusEdge(forward) {
        let edge = null
        for (let next = card.nextItemInFocusChain(true); next && card.holds(next); next = next.nextItemInFocusChain(true)) {
            if (next === edge)
                break
            edge = next
            if (forward)
                break
        }
        if (edge)
            edge.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
        return edge !== null
    }
    function holds(item) {
        for (let at = item; at; at = at.parent) {
            if (at === card)
                return true
        }
        return false
    }

    // For a screen reader: the face's name, then its rank, score, slant and width.
    Accessible.role: Accessible.Grouping
    Accessible.name: displayName
    Accessible.description: qsTr("Rank %1, %2, %3").arg(rank).arg(scoreText).arg(slantWidthLabel)

    implicitHeight: column.implicitHeight + 24
    radius: 12
    color: Theme.panel
    border.color: best ? Theme.withOpacity(Theme.accent, 0.55) : Theme.hairline
    border.width: 1

    // A card made again for another row starts with its list of same-shaped faces closed.
    ListView.onReused: sameShapesList.expanded = false

    ColumnLayout {
        id: column
        x: 12
        y: 12
        width: card.width - 24
        spacing: 9

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Rectangle {
                objectName: "rankBadge"
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                radius: 6
                color: card.best ? Theme.accent : Theme.ground
                Text {
                    objectName: "rankText"
                    anchors.centerIn: parent
                    text: card.rank
                    color: card.best ? "white" : Theme.secondaryText
                    font.pixelSize: 11
                    font.bold: true
                }
            }
            Item {
                id: names
                // As wide as the name, narrower (the name shortened in the middle) when the
                // card has no room for it.
                Layout.fillWidth: true
                Layout.maximumWidth: implicitWidth
                Layout.minimumWidth: 40
                // Natural widths come from metrics, not from the Texts themselves: an elided
                // Text reports the width it was last laid out at, so a card made narrow once
                // (or reused from a shorter name) would stay cut.
                implicitWidth: Math.ceil(Math.max(nameMetrics.advanceWidth, labelMetrics.advanceWidth)) + 1
                implicitHeight: nameColumn.implicitHeight
                TextMetrics {
                    id: nameMetrics
                    font: nameText.font
                    text: card.displayName
                }
                TextMetrics {
                    id: labelMetrics
                    font: labelText.font
                    text: card.slantWidthLabel
                }
                Column {
                    id: nameColumn
                    width: names.width
                    spacing: 1
                    Text {
                        id: nameText
                        objectName: "cardName"
                        width: names.width
                        text: card.displayName
                        color: Theme.primaryText
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                        textFormat: Text.PlainText
                    }
                    Text {
                        id: labelText
                        objectName: "cardSlantWidth"
                        width: names.width
                        text: card.slantWidthLabel
                        color: Theme.tertiaryText
                        font.pixelSize: 10
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }
                }
            }
            Pill {
                objectName: "closestPill"
                visible: card.best
                text: qsTr("CLOSEST")
                tint: Theme.accent
            }
            Item {
                Layout.fillWidth: true
            }
            Text {
                objectName: "cardScore"
                text: card.scoreText
                color: Theme[card.scoreColor]
                font.family: Theme.fixedFamily
                font.pixelSize: 15
                font.bold: true
            }
        }
        SameShapesList {
            id: sameShapesList
            objectName: "sameShapesList"
            Layout.fillWidth: true
            visible: card.sameShapes.length > 0
            view: card.view
            row: card.index
            label: card.sameShapes
            members: card.members
            onTabbed: (from, forward) => card.tabbed(from, forward)
        }
        OverlayStrip {
            id: strip
            objectName: "overlayStrip"
            Keys.onTabPressed: event => card.tabbed(strip, !(event.modifiers & Qt.ShiftModifier))
            Keys.onBacktabPressed: card.tabbed(strip, false)
            Layout.fillWidth: true
            visible: card.overlays.length > 0
            pictures: card.overlays
            onTapped: card.view.zoom(card.index)
        }
        Row {
            spacing: 6
            QuietButtonStyle {
                id: copyNameButton
                objectName: "copyNameButton"
                Keys.onTabPressed: event => card.tabbed(copyNameButton, !(event.modifiers & Qt.ShiftModifier))
                Keys.onBacktabPressed: card.tabbed(copyNameButton, false)
                small: true
                iconName: "doc-on-doc"
                text: qsTr("Copy the name")
                onClicked: card.view.results.copyFontName(card.index)
            }
            QuietButtonStyle {
                id: showFileButton
                objectName: "showFileButton"
                Keys.onTabPressed: event => card.tabbed(showFileButton, !(event.modifiers & Qt.ShiftModifier))
                Keys.onBacktabPressed: card.tabbed(showFileButton, false)
                small: true
                iconName: "folder"
                text: qsTr("Show the file")
                onClicked: card.view.results.revealFontFile(card.index)
            }
            QuietButtonStyle {
                id: openFontButton
                objectName: "openFontButton"
                Keys.onTabPressed: event => card.tabbed(openFontButton, !(event.modifiers & Qt.ShiftModifier))
                Keys.onBacktabPressed: card.tabbed(openFontButton, false)
                small: true
                iconName: "textformat"
                text: qsTr("Open the font")
                onClicked: card.view.results.openFontFile(card.index)
            }
        }
    }
}

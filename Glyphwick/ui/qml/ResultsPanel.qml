pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Glyphwick

// The ranked faces, best first: the header with the filter, then the cards, made as they
// scroll into view.
ColumnLayout {
    id: panel
    required property ContentState view
    spacing: 0

    // The keyboard goes through the cards in their order: from the filter field into the first
    // card in view, from a card's last control to the next card's first (scrolled into view),
    // and out of the list after the last card (or before the first).
    function enterCards() {
        const row = Math.max(0, list.indexAt(list.width / 2, list.contentY + 16))
        return row < list.count && focusCard(row, true)
    }
    function focusCard(row, forward) {
        list.positionViewAtIndex(row, ListView.Contain)
        const card = list.itemAtIndex(row) as ResultCard
        return card !== null && card.focusEdge(forward)
    }
    function leaveCard(from, forward, row) {
        const reason = forward ? Qt.TabFocusReason : Qt.BacktabFocusReason
        const card = list.itemAtIndex(row) as ResultCard
        const next = from.nextItemInFocusChain(forward)
        if (card && next && card.holds(next)) {
            next.forceActiveFocus(reason)
            return
        }
        const neighbour = row + (forward ? 1 : -1)
        if (neighbour >= 0 && neighbour < list.count && focusCard(neighbour, forward))
            return
        if (!forward) {
            header.focusLast()
            return
        }
        // After the last card: the first control beyond the list.
        let beyond = from
        do {
            beyond = beyond.nextItemInFocusChain(true)
        } while (beyond && beyond !== from && panel.inList(beyond))
        if (beyond)
            beyond.forceActiveFocus(reason)
    }
    function inList(item) {
        for (let at = item; at; at = at.parent) {
            if (at === list)
                return true
        }
        return false
    }

    ResultsHeader {
        id: header
        objectName: "resultsHeader"
        Layout.fillWidth: true
        view: panel.view
        onTabbedForward: {
            if (!panel.enterCards())
                tabOnwards()
        }
    }
    ListView {
        id: list
        objectName: "resultList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        topMargin: 14
        bottomMargin: 14
        spacing: 8
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: panel.view.results
        // Cards that scroll out of view are kept and given the rows that scroll in.
        reuseItems: true
        // No cards made ahead below the view: those are made asynchronously, and Qt 6.4 cancels
        // one still half-made by its old row when the filter changes the rows meanwhile
        // ("DelegateModel::cancel: index out range"), leaving the view waiting for it.
        cacheBuffer: 0
        ScrollBar.vertical: ScrollBar {
            objectName: "resultScrollBar"
            policy: ScrollBar.AlwaysOn
        }
        delegate: ResultCard {
            id: card
            x: 14
            width: list.width - 28
            view: panel.view
            onTabbed: (from, forward) => panel.leaveCard(from, forward, card.index)
        }
    }
}

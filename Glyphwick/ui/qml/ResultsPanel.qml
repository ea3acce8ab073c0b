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

    ResultsHeader {
        objectName: "resultsHeader"
        Layout.fillWidth: true
        view: panel.view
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
            x: 14
            width: list.width - 28
            view: panel.view
        }
    }
}

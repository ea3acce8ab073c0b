import QtQuick
import Glyphwick

// The large pane: exactly one of the welcome, scan progress, results and preview views, with
// the drop highlight above while a drag is over the window.
Item {
    id: pane
    required property ContentState view
    signal chooseFile()

    Loader {
        id: content
        objectName: "centerContent"
        anchors.fill: parent
        sourceComponent: {
            switch (pane.view.centerView) {
            case ContentState.Welcome:
                return welcome
            case ContentState.Progress:
                return progress
            case ContentState.Results:
                return results
            default:
                return preview
            }
        }
    }
    DropHighlight {
        objectName: "dropHighlight"
        anchors.fill: parent
        visible: pane.view.dropTargeted
    }

    // The four views reach this file's ids from their components. A bound component would say so
    // to qmllint, but Qt 6.4's Loader makes its item in a context of its own, where a bound
    // component refuses to be made; so these components stay unbound and the lookups, which
    // resolve to this file's ids at run time, are not flagged.
    // qmllint disable unqualified
    Component {
        id: welcome
        Rectangle {
            color: Qt.rgba(0, 0, 0, 0.35)
            WelcomeView {
                objectName: "welcomeView"
                anchors.fill: parent
                view: pane.view
                onChooseFile: pane.chooseFile()
            }
        }
    }
    Component {
        id: progress
        Rectangle {
            color: Qt.rgba(0, 0, 0, 0.35)
            ScanProgressView {
                objectName: "scanProgressView"
                anchors.fill: parent
                view: pane.view
            }
        }
    }
    Component {
        id: results
        ResultsPanel {
            objectName: "resultsPanel"
            view: pane.view
        }
    }
    Component {
        id: preview
        PreviewPane {
            objectName: "previewPane"
            view: pane.view
        }
    }
    // qmllint enable unqualified
}

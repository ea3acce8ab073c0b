import QtQuick
import QtQuick.Controls
import Glyphwick

// The one window: the system's title bar, the main view inside.
ApplicationWindow {
    id: window
    required property ContentState view

    title: "quorGlyphwick"
    width: 1280
    height: 800
    minimumWidth: 1180
    minimumHeight: 700
    visible: true
    color: Theme.ground

    palette.window: Theme.ground
    palette.windowText: Theme.primaryText
    palette.base: Theme.ground
    palette.text: Theme.primaryText
    palette.button: Theme.raised
    palette.buttonText: Theme.primaryText
    palette.highlight: Theme.accent
    palette.highlightedText: "white"
    palette.toolTipBase: Theme.raised
    palette.toolTipText: Theme.primaryText
    palette.mid: Theme.raised
    palette.dark: Theme.hairline
    palette.light: Theme.raised

    ContentView {
        objectName: "contentView"
        anchors.fill: parent
        view: window.view
    }
}

pragma Singleton
import QtQuick

// The application's twelve colours, for the kit's dialogs and menu.
QtObject {
    readonly property color ground: Qt.rgba(0.059, 0.067, 0.09, 1)
    readonly property color panel: Qt.rgba(0.086, 0.098, 0.137, 1)
    readonly property color raised: Qt.rgba(0.13, 0.145, 0.192, 1)
    readonly property color hairline: Qt.rgba(1, 1, 1, 0.07)
    readonly property color primaryText: Qt.rgba(1, 1, 1, 0.93)
    readonly property color secondaryText: Qt.rgba(1, 1, 1, 0.6)
    readonly property color tertiaryText: Qt.rgba(1, 1, 1, 0.36)
    readonly property color accent: Qt.rgba(0.58, 0.52, 1.0, 1)
    readonly property color coral: Qt.rgba(1.0, 0.48, 0.43, 1)
    readonly property color green: Qt.rgba(0.3, 0.86, 0.52, 1)
    readonly property color amber: Qt.rgba(1.0, 0.72, 0.36, 1)
    readonly property color lilac: Qt.rgba(0.86, 0.76, 0.92, 1)
}

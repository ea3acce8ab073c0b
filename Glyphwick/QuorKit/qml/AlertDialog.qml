pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// A modal alert: a title, a text and its buttons. The first button is the default one (Return)
// and stands at the right, the others follow leftwards in order. `finished(index)` reports the
// button pressed; Escape counts as `cancelIndex` when that names a button.
KitDialog {
    id: alert
    objectName: "alertDialog"

    property string title
    property string text
    property var buttons: [qsTr("OK")]
    property int cancelIndex: -1
    // The button pressed when the alert last closed; -1 while it has not been answered.
    property int result: -1

    signal finished(int index)

    function answer(index) {
        result = index;
        close();
        finished(index);
    }

    width: 360
    closePolicy: Popup.NoAutoClose
    onAboutToShow: result = -1

    contentItem: ColumnLayout {
        spacing: 8
        // Return and Escape reach the alert's keys whether or not a button has the focus.
        focus: true

        Keys.onReturnPressed: alert.answer(0)
        Keys.onEnterPressed: alert.answer(0)
        Keys.onEscapePressed: {
            if (alert.cancelIndex >= 0 && alert.cancelIndex < alert.buttons.length)
                alert.answer(alert.cancelIndex);
        }

        Text {
            objectName: "alertTitle"
            Layout.fillWidth: true
            text: alert.title
            textFormat: Text.PlainText // texts from the network are never markup
            wrapMode: Text.Wrap
            color: KitPalette.primaryText
            font.pixelSize: 14
            font.bold: true
        }
        Text {
            objectName: "alertText"
            Layout.fillWidth: true
            text: alert.text
            textFormat: Text.PlainText
            visible: text !== ""
            wrapMode: Text.Wrap
            color: KitPalette.secondaryText
            font.pixelSize: 12
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 10
            layoutDirection: Qt.RightToLeft
            spacing: 8

            Repeater {
                model: alert.buttons
                KitButton {
                    required property int index
                    required property string modelData
                    objectName: "alertButton" + index
                    text: modelData
                    isDefault: index === 0
                    onClicked: alert.answer(index)
                }
            }
            Item {
                Layout.fillWidth: true
            }
        }
    }
}

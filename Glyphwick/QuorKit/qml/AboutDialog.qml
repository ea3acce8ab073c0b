import QtQuick
import QuorKit
import QtQuick.Layouts

// The About panel: the application's icon, name, version and a link to the maker's website.
KitDialog {
    id: about
    objectName: "aboutDialog"
    width: 300

    contentItem: ColumnLayout {
        spacing: 6

        Image {
            objectName: "aboutIcon"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 64
            Layout.preferredHeight: 64
            sourceSize.width: 128
            sourceSize.height: 128
            source: AppShell.iconSource
            visible: status === Image.Ready
        }
        Text {
            objectName: "aboutName"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 6
            text: AppShell.aboutAppName
            textFormat: Text.PlainText // bundle information is never markup
            color: KitPalette.primaryText
            font.pixelSize: 15
            font.bold: true
        }
        Text {
            objectName: "aboutVersion"
            Layout.alignment: Qt.AlignHCenter
            visible: AppShell.version !== ""
            text: AppShell.buildNumber === "" ? qsTr("Version %1").arg(AppShell.version)
                                              : qsTr("Version %1 (%2)").arg(AppShell.version).arg(AppShell.buildNumber)
            textFormat: Text.PlainText
            color: KitPalette.secondaryText
            font.pixelSize: 11
        }
        Text {
            objectName: "aboutLink"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 6
            // The host as plain text, drawn as a link; a click opens https://host.
            text: AppShell.websiteHost
            textFormat: Text.PlainText
            color: KitPalette.accent
            font.underline: true
            font.pixelSize: 11

            TapHandler {
                onTapped: Qt.openUrlExternally(AppShell.websiteUrl)
            }
            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }
        }
        KitButton {
            objectName: "aboutClose"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 12
            text: qsTr("OK")
            isDefault: true
            onClicked: about.close()
        }
    }
}

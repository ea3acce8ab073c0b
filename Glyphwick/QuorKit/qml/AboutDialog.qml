import QtQuick
import QtQuick.Controls.Basic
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
            sourceSize: Qt.size(128, 128)
            source: AppShell.iconSource
            visible: status === Image.Ready
        }
        Text {
            objectName: "aboutName"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 6
            text: AppShell.aboutAppName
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
            color: KitPalette.secondaryText
            font.pixelSize: 11
        }
        Text {
            objectName: "aboutLink"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 6
            text: "<a href=\"%1\">%2</a>".arg(AppShell.websiteUrl).arg(AppShell.websiteHost)
            textFormat: Text.StyledText
            linkColor: KitPalette.accent
            font.pixelSize: 11
            onLinkActivated: link => Qt.openUrlExternally(link)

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

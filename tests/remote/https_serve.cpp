// quor-https-serve CERT KEY FOLDER: serves FOLDER's files over HTTPS on 127.0.0.1 with the PEM
// certificate chain and key given, on a free port that it prints on its first line of output.
// Runs until it is ended. Used by scripts/update-e2e.sh.
#include <QCoreApplication>
#include <cstdio>

#include "https_server.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: quor-https-serve CERT KEY FOLDER\n");
        return 2;
    }
    HttpsServer server(args[1], args[2]);
    if (!server.listening()) {
        std::fprintf(stderr, "quor-https-serve: cannot serve with %s\n", qPrintable(args[1]));
        return 1;
    }
    server.setFolder(args[3]);
    std::printf("%u\n", unsigned(server.port()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

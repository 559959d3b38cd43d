#include "UrlOpener.h"

#include <QProcess>

namespace {

// xdg-open's status when no program is set up for the URL.
constexpr int kNoHandlerStatus = 3;

} // namespace

UrlOpener::UrlOpener(QObject* parent) : QObject(parent), m_program(QStringLiteral("xdg-open")) {}

UrlOpener::~UrlOpener() = default;

void UrlOpener::open(const QUrl& url)
{
    // Not our child: destroying a running QProcess kills it, and xdg-open may
    // wait for the browser it started. Each deletes itself once it has exited.
    auto* process = new QProcess;
    process->setProgram(m_program);
    process->setArguments({url.toString()});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(process, &QProcess::errorOccurred, this,
                     [this, process, url](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return; // finished follows
                         process->deleteLater();
                         emit failed(url, NoHandler);
                     });
    QObject::connect(
        process, &QProcess::finished, this, [this, process, url](int status, QProcess::ExitStatus exit) {
            process->deleteLater();
            if (exit == QProcess::NormalExit && status == 0)
                emit opened(url);
            else
                emit failed(url,
                            exit == QProcess::NormalExit && status == kNoHandlerStatus ? NoHandler : Refused);
        });
    // Should we go first, our connections go with us: the process then deletes itself when it exits.
    QObject::connect(this, &QObject::destroyed, process, [process] {
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    });
    emit opening(url);
    process->start();
}

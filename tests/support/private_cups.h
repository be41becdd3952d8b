#pragma once

#include <QDateTime>
#include <QHash>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A CUPS server of a test's own (configuration, spool and port under a
// temporary folder, never the system's) with one queue backed by cups-pdf,
// whose PDF files the test reads back. CUPS_SERVER points at it while the
// object lives. cups-pdf writes files only when CUPS runs as root, so
// start() tells why it could not run, and the test skips.
class PrivateCups {
public:
    PrivateCups();
    ~PrivateCups();
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    // Empty when the server runs with its queue; otherwise the reason.
    QString start();

    const QString& queue() const { return m_queue; }
    // The PDF files printed since the last call, once every job of the
    // queue has ended (waits up to a minute for them).
    QStringList waitForPrintedFiles(int count);
    QString errorLog() const;

private:
    QString server() const;
    QStringList pdfFiles() const;
    bool write(const QString& name, const QString& text);

    QTemporaryDir m_dir;
    QProcess m_cupsd;
    quint16 m_port = 0;
    QString m_queue;
    QString m_outDir;
    // The settings file of this server's cups-pdf instance, removed at the end.
    QString m_instanceConfig;
    // Every PDF file of the output folder as last seen, with its time.
    QHash<QString, QDateTime> m_before;
    QByteArray m_previousServer;
    bool m_hadServer = false;
};

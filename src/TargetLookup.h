// The addresses given to the window, looked up off the GUI thread: a name
// server that does not answer must not freeze the window.
#pragma once

#include "SearchTargets.h"

#include <QObject>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TargetLookup : public QObject {
    Q_OBJECT

  public:
    explicit TargetLookup(QObject* parent = nullptr);
    // A lookup still running reports to nobody; it is not waited for.
    ~TargetLookup() override;

    // Looks texts up on a thread of its own; resolved() follows on this
    // object's thread. Of lookups that overlap, the latest started wins.
    void start(const QStringList& texts);

  signals:
    // ranges: what the texts resolved to. skipped: one line for each text
    // that did not (a name that no longer resolves is skipped this time).
    void resolved(const std::vector<nasscout::AddressRange>& ranges, const std::vector<std::string>& skipped);
    // From the lookup threads.
    void finished(QPrivateSignal);

  private:
    void take();

    struct Shared;
    std::shared_ptr<Shared> m_shared;
    uint64_t m_started = 0;
};

// ParseTarget on a thread of its own, while this thread keeps handling its
// events; for a caller that needs the answer before it goes on.
nasscout::TargetParse ParseWhileHandlingEvents(const std::string& text);

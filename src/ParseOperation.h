// The language file's parse: FontNode caption entries collected into the
// caption table on a thread of the parse queue, handed to the main thread
// through queued signals.
#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QRunnable>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// One caption entry; each property may be absent. Texts are UTF-8.
struct FontNode {
    std::optional<std::string> KeyString;
    std::optional<std::string> String;
    std::optional<std::string> Font;
    std::optional<std::string> FontColor; // stored, never applied
    std::optional<std::string> FontSize;
    std::optional<std::string> FontOffset; // stored, never applied
};

// Key text to entry, compared exactly.
using CaptionTable = std::map<std::string, std::shared_ptr<FontNode>>;
using AttributeMap = std::map<std::string, std::string>;

struct ParseError {
    int code = 0;
    int line = 0;
    int column = 0;
    std::string message;
};
Q_DECLARE_METATYPE(ParseError)

// Lives on the main thread; run() executes on a QThreadPool thread. The pool
// must not delete it (autoDelete is off): its owner keeps it, and with it the
// caption table, for the life of the window.
class ParseOperation : public QObject, public QRunnable {
    Q_OBJECT

  public:
    // Keeps a copy of the file's bytes. Create it on the main thread.
    explicit ParseOperation(const QByteArray& data);
    ~ParseOperation() override;

    const QByteArray& earthquakeData() const { return m_earthquakeData; }

    // On the pool's thread: parses the copy to its end or its first error.
    void run() override;
    // True once run() has returned; everything it wrote is visible then.
    bool isFinished() const { return m_finished.load(std::memory_order_acquire); }

    // Main thread: the table once it was handed over or the parse finished;
    // null before, so that no read overlaps the parse.
    const CaptionTable* currentParseBatchDic() const;

    // The XML reader's events (pool's thread). Names are the qualified names
    // as written, so "x:NODE" is not "NODE".
    void parserDidStartElement(const std::string& elementName, const AttributeMap& attributes);
    void parserDidEndElement(const std::string& elementName);
    void parserFoundCharacters(const std::string& text);
    void parserParseErrorOccurred(const ParseError& error);

  signals:
    // "AddEarthquakesNotif": the caption table is ready (main thread). The
    // table is read through currentParseBatchDic().
    void reflashLanguage(ParseOperation* operation);
    // "EarthquakeErrorNotif": the parse of the language file failed (main thread).
    void earthquakesError(ParseOperation* operation, const ParseError& error);

    // From the pool's thread to this object's thread (queued).
    void tableReadyOnParseThread(QPrivateSignal);
    void errorOnParseThread(QPrivateSignal);

  private:
    // Main thread only: mark the hand-off and emit the public signals.
    void addEarthquakesToList();
    void handleEarthquakesError();

    const QByteArray m_earthquakeData;
    // The entry being filled: set inside a NODE element only.
    std::shared_ptr<FontNode> m_currentEarthquakeObject;
    CaptionTable m_currentParseBatchDic;
    int m_depth = 0;
    // Depth of the open NODE element, 0 when none is open.
    int m_nodeDepth = 0;
    bool m_errorSeen = false;
    void* m_parserContext = nullptr;
    std::atomic<bool> m_finished{false};
    // Set on the pool's thread before the hand-off signal; read on the main
    // thread when it arrives. The event queue orders the two already; the
    // atomic says so to ThreadSanitizer, which cannot see Qt's own locks.
    std::atomic<bool> m_tableReady{false};
    // The first error, left by the pool's thread for the main thread.
    std::mutex m_errorMutex;
    std::optional<ParseError> m_pendingError;
    bool m_handedOver = false; // main thread only
};

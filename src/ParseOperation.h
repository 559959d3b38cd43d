// The language file's parse: FontNode caption entries collected into the
// caption table on the operation queue's thread, handed to the main thread.
#pragma once

#include "OperationQueue.h"

#include <QByteArray>
#include <QObject>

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

// The caption table is ready; object: the operation; user info: the table
// (const CaptionTable*) under kEarthquakeResultsKey.
inline constexpr char kReflashLanguage[] = "AddEarthquakesNotif";
inline constexpr char kEarthquakeResultsKey[] = "EarthquakeResultsKey";
// The parse failed; object: the operation; user info: the ParseError under kEarthquakesMsgErrorKey.
inline constexpr char kEarthquakesErrorNotif[] = "EarthquakeErrorNotif";
inline constexpr char kEarthquakesMsgErrorKey[] = "EarthquakesMsgErrorKey";

class ParseOperation : public QObject, public Operation {
    Q_OBJECT

  public:
    // initWithData: keeps a copy of the file's bytes. Create it on the main thread.
    explicit ParseOperation(const QByteArray& data);
    ~ParseOperation() override;

    const QByteArray& earthquakeData() const { return m_earthquakeData; }

    // Runs on the queue's thread: parses the copy to its end or its first error.
    void main() override;

    // Main thread: the table once it was handed over or the operation finished;
    // null before, so that no read overlaps the parse.
    const CaptionTable* currentParseBatchDic() const;

    // The XML reader's delegate operations (queue's thread). Names are the
    // qualified names as written, so "x:NODE" is not "NODE".
    void parserDidStartElement(const std::string& elementName, const AttributeMap& attributes);
    void parserDidEndElement(const std::string& elementName);
    void parserFoundCharacters(const std::string& text);
    void parserParseErrorOccurred(const ParseError& error);

    // Main thread only: post kReflashLanguage / kEarthquakesErrorNotif.
    Q_INVOKABLE void addEarthquakesToList();
    Q_INVOKABLE void handleEarthquakesError();

  private:
    const QByteArray m_earthquakeData;
    std::shared_ptr<FontNode> m_currentEarthquakeObject;
    CaptionTable m_currentParseBatchDic;
    int m_depth = 0;
    bool m_errorSeen = false;
    void* m_parserContext = nullptr;

    // The hand-off to the main thread: what the parse thread left for it.
    std::mutex m_handoffMutex;
    bool m_tableReady = false;
    std::optional<ParseError> m_pendingError;
    bool m_handedOver = false; // main thread only
};

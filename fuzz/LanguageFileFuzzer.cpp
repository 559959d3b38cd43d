// Language files: any bytes where a caption file is expected, through the real
// parse on the operation queue and the hand-off to the main thread.
#include "ParseOperation.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QThreadPool>

#include <syslog.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

struct Outcome {
    const ParseOperation* operation = nullptr;
    int tablePosts = 0;
    int errorPosts = 0;
    const CaptionTable* postedTable = nullptr;
};

Outcome* g_Outcome = nullptr;

// Texts reach Qt as UTF-8: whatever the file's encoding, the parse hands over
// UTF-8 or nothing.
bool IsUtf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t extra = c < 0x80           ? 0
                            : (c >> 5) == 0x6  ? 1
                            : (c >> 4) == 0xE  ? 2
                            : (c >> 3) == 0x1E ? 3
                                               : 9;
        if (extra == 9 || extra > text.size() - i - 1)
            return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

void CheckText(const std::optional<std::string>& text)
{
    if (text && !IsUtf8(*text))
        std::abort();
}

void CheckTable(const CaptionTable& table)
{
    for (const auto& [key, node] : table) {
        if (!node || !IsUtf8(key))
            std::abort();
        CheckText(node->KeyString);
        CheckText(node->String);
        CheckText(node->Font);
        CheckText(node->FontColor);
        CheckText(node->FontSize);
        CheckText(node->FontOffset);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Every KEY writes a diagnostic line; millions of them have no place in the system log.
    setlogmask(LOG_MASK(LOG_EMERG));
    // The hand-off is queued to the operation's thread: this one, the application's.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Outcome outcome;
    auto operation = std::make_shared<ParseOperation>(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    outcome.operation = operation.get();
    g_Outcome = &outcome;
    QObject::connect(operation.get(), &ParseOperation::reflashLanguage, [](ParseOperation* sender) {
        if (g_Outcome == nullptr || sender != g_Outcome->operation)
            std::abort(); // a hand-off that outlived its parse
        ++g_Outcome->tablePosts;
        g_Outcome->postedTable = sender->currentParseBatchDic();
    });
    QObject::connect(operation.get(), &ParseOperation::earthquakesError,
                     [](ParseOperation* sender, const ParseError&) {
                         if (g_Outcome == nullptr || sender != g_Outcome->operation)
                             std::abort();
                         ++g_Outcome->errorPosts;
                     });
    static QThreadPool queue;
    queue.start(operation.get());
    queue.waitForDone();
    QCoreApplication::sendPostedEvents();

    // Finished: the table is readable, complete, and was handed over at most once.
    const CaptionTable* table = operation->currentParseBatchDic();
    if (table == nullptr || outcome.tablePosts > 1 || outcome.errorPosts > 1)
        std::abort();
    if (outcome.tablePosts == 1 && outcome.postedTable != table)
        std::abort();
    CheckTable(*table);
    g_Outcome = nullptr;
    return 0;
}

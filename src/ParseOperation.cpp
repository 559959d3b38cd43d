#include "ParseOperation.h"

#include "DiagnosticLog.h"

#include <QCoreApplication>
#include <QThread>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <mutex>

namespace {

std::string QualifiedName(const xmlChar* prefix, const xmlChar* localName)
{
    std::string name = prefix != nullptr ? reinterpret_cast<const char*>(prefix) + std::string(":") : "";
    return name + reinterpret_cast<const char*>(localName);
}

ParseOperation* Delegate(void* context) { return static_cast<ParseOperation*>(context); }

void StartElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* /*uri*/,
                  int /*namespaceCount*/, const xmlChar** /*namespaces*/, int attributeCount,
                  int /*defaulted*/, const xmlChar** attributes)
{
    AttributeMap map;
    // Five pointers per attribute: local name, prefix, URI, value begin, value end.
    for (int i = 0; i < attributeCount; ++i) {
        const xmlChar** attribute = attributes + 5 * i;
        map[QualifiedName(attribute[1], attribute[0])] = std::string(
            reinterpret_cast<const char*>(attribute[3]), reinterpret_cast<const char*>(attribute[4]));
    }
    Delegate(context)->parserDidStartElement(QualifiedName(prefix, localName), map);
}

void EndElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* /*uri*/)
{
    Delegate(context)->parserDidEndElement(QualifiedName(prefix, localName));
}

void Characters(void* context, const xmlChar* text, int length)
{
    Delegate(context)->parserFoundCharacters(std::string(reinterpret_cast<const char*>(text), length));
}

void StructuredError(void* context, xmlErrorPtr error)
{
    if (context == nullptr || error == nullptr || error->level < XML_ERR_ERROR)
        return;
    std::string message = error->message != nullptr ? error->message : "XML error";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    Delegate(context)->parserParseErrorOccurred({error->code, error->line, error->int2, message});
}

void IgnoreGenericError(void*, const char*, ...) {}

bool OnMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

} // namespace

ParseOperation::ParseOperation(const QByteArray& data) : m_earthquakeData(data)
{
    setAutoDelete(false);
    // libxml2 sets up its globals once, before any thread parses.
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });
    qRegisterMetaType<ParseError>();
    // Queued: these are emitted on the pool's thread and handled on ours.
    connect(this, &ParseOperation::tableReadyOnParseThread, this, &ParseOperation::addEarthquakesToList,
            Qt::QueuedConnection);
    connect(this, &ParseOperation::errorOnParseThread, this, &ParseOperation::handleEarthquakesError,
            Qt::QueuedConnection);
}

ParseOperation::~ParseOperation()
{
    // The owner destroys it only after run() has returned (the pool's wait is
    // inside Qt, where ThreadSanitizer cannot look): this acquire pairs with
    // the release at the end of run().
    (void)isFinished();
}

void ParseOperation::run()
{
    struct Finish {
        std::atomic<bool>& finished;
        ~Finish() { finished.store(true, std::memory_order_release); }
    } finish{m_finished};

    m_currentParseBatchDic.clear();
    // Errors outside the parser's own channel come here too, not to stderr.
    xmlSetStructuredErrorFunc(this, StructuredError);
    xmlSetGenericErrorFunc(nullptr, IgnoreGenericError);

    xmlParserCtxtPtr context = nullptr;
    if (!m_earthquakeData.isEmpty() && m_earthquakeData.size() <= INT_MAX)
        context = xmlCreateMemoryParserCtxt(m_earthquakeData.constData(), int(m_earthquakeData.size()));
    if (context == nullptr) {
        parserParseErrorOccurred({XML_ERR_DOCUMENT_EMPTY, 0, 0, "Document is empty"});
    } else {
        xmlSAXHandler handler{};
        handler.initialized = XML_SAX2_MAGIC;
        handler.startElementNs = StartElement;
        handler.endElementNs = EndElement;
        handler.characters = Characters;
        handler.cdataBlock = Characters;
        handler.serror = StructuredError;
        *context->sax = handler;
        context->userData = this;
        // NOENT resolves the predefined entities in attribute values (without it
        // "&amp;" comes back as "&#38;"). It cannot reach further: this handler
        // stores no entity declarations and loads no external subset, so any
        // other entity is undeclared, an error. NONET forbids the network anyway.
        xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_NOENT);
        m_parserContext = context;
        xmlParseDocument(context);
        if (!m_errorSeen && !context->wellFormed)
            parserParseErrorOccurred({XML_ERR_INTERNAL_ERROR, 0, 0, "XML document is not well-formed"});
        m_parserContext = nullptr;
        if (context->myDoc != nullptr)
            xmlFreeDoc(context->myDoc);
        xmlFreeParserCtxt(context);
    }
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlSetGenericErrorFunc(nullptr, nullptr);
}

void ParseOperation::parserDidStartElement(const std::string& elementName, const AttributeMap& attributes)
{
    ++m_depth;
    if (elementName == "NODE") {
        m_currentEarthquakeObject = std::make_shared<FontNode>();
        if (m_nodeDepth == 0)
            m_nodeDepth = m_depth;
    } else if (elementName == "KEY") {
        DiagnosticLine("KEY1=KEY");
        // Only inside an open NODE: a KEY in a wrong-case <node> after a good
        // NODE would otherwise rewrite the entry already in the table.
        if (!m_currentEarthquakeObject || m_nodeDepth == 0)
            return;
        auto read = [&attributes](const char* name) -> std::optional<std::string> {
            auto it = attributes.find(name);
            if (it == attributes.end())
                return std::nullopt;
            return it->second;
        };
        FontNode& node = *m_currentEarthquakeObject;
        node.KeyString = read("KeyString");
        node.String = read("String");
        node.Font = read("Font");
        node.FontColor = read("Color");
        node.FontSize = read("Size");
        node.FontOffset = read("Offset");
    }
}

void ParseOperation::parserDidEndElement(const std::string& elementName)
{
    if (elementName == "NODE") {
        if (m_currentEarthquakeObject && m_currentEarthquakeObject->KeyString)
            m_currentParseBatchDic[*m_currentEarthquakeObject->KeyString] = m_currentEarthquakeObject;
        if (m_nodeDepth == m_depth)
            m_nodeDepth = 0;
    } else if (elementName == "LanguageCFG" && m_depth == 1) {
        // Only the root's end: a nested LanguageCFG would hand over a table
        // that the parse goes on writing.
        m_tableReady.store(true, std::memory_order_release);
        emit tableReadyOnParseThread(QPrivateSignal());
    }
    --m_depth;
}

void ParseOperation::parserFoundCharacters(const std::string& /*text*/) {}

void ParseOperation::parserParseErrorOccurred(const ParseError& error)
{
    if (m_errorSeen)
        return;
    m_errorSeen = true;
    // No more events after the first error. Not xmlStopParser: it frees the
    // input, and an error raised while the reader switches to the declared
    // encoding returns into code that still reads it (a crash on "UTF-7").
    if (m_parserContext != nullptr)
        static_cast<xmlParserCtxtPtr>(m_parserContext)->disableSAX = 1;
    {
        std::lock_guard<std::mutex> lock(m_errorMutex);
        m_pendingError = error;
    }
    emit errorOnParseThread(QPrivateSignal());
}

const CaptionTable* ParseOperation::currentParseBatchDic() const
{
    if (m_handedOver || isFinished())
        return &m_currentParseBatchDic;
    return nullptr;
}

void ParseOperation::addEarthquakesToList()
{
    Q_ASSERT(OnMainThread());
    if (!m_tableReady.load(std::memory_order_acquire))
        return;
    m_handedOver = true;
    emit reflashLanguage(this);
}

void ParseOperation::handleEarthquakesError()
{
    Q_ASSERT(OnMainThread());
    std::optional<ParseError> error;
    {
        std::lock_guard<std::mutex> lock(m_errorMutex);
        error = m_pendingError;
    }
    if (error)
        emit earthquakesError(this, *error);
}

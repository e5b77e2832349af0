/*
 * Builds an XML document on a libxml2 tree, which owns the nodes, while a stack of plain pointers
 * records the elements still open. Starting an element appends and pushes it, later writes go to
 * the top of that stack, and the End call of the matching kind pops it. Large binary values can be
 * held back as views: the tree gets a numbered marker, and the base64 text is made on output,
 * either spliced into the dumped markup or put into the tree before saving. The writing methods
 * can be const because they change only the state behind the pointer.
 */
#include "mervane/XMLBuilder.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <locale>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "mervane/ABString.h"
#include "mervane/XMLText.h"
#include "mervane/XmlDom.h"

using namespace mervane_xml;

namespace {
constexpr const char* kCreateNode = "Unable to create XML node.";
constexpr const char* kAppendNode = "Unable to append XML node.";
// The stand-in of a base64 view's text until the document is written out: a processing
// instruction, which markup shows nowhere else ("<" in texts and values is always escaped).
constexpr const char* kViewTarget = "kestrum-base64";
// How a marker opens in dumped markup: the target and one blank, so the digits of the view's index
// follow directly. It has to change together with kViewTarget.
constexpr std::string_view kViewMarker = "<?kestrum-base64 ";

// The classic locale keeps the decimal point and leaves out digit grouping wherever the program
// runs. The values 1.5 and 1234567 become "1.5 1.23457e+06"; an empty vector gives an empty text.
std::wstring profileText(const std::vector<double>& values) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out << ' ';
        out << values[i];
    }
    if (!out) throw std::bad_alloc();  // a string stream out of memory keeps a cut text
    return ABUtf8ToWide(out.str());
}
}  // namespace

IABXML::~IABXML() = default;

struct XMLBuilder::State {
    struct Entry {
        bool isList;
        xmlNode* element;
    };
    // The bytes of a base64 element whose text is still its marker.
    struct View {
        xmlNode* marker;
        std::span<const std::uint8_t> bytes;
    };
    DocPtr doc;
    std::vector<Entry> stack;
    // Each marker carries its view's index in this vector, so views are added and removed only at
    // the back.
    std::vector<View> views;

    xmlNode* open() const {
        if (stack.empty()) throw std::runtime_error("No XML node is open.");
        return stack.back().element;
    }

    // The new node has no parent yet, so the caller must append or free it. xmlValidateName
    // answers 0 for a valid name, and its second argument 0 refuses surrounding blanks.
    xmlNode* createElement(const wchar_t* name) const {
        const std::string n = utf8(name);
        if (n.empty() || xmlValidateName(x(n), 0) != 0) throw std::runtime_error(kCreateNode);
        xmlNode* node = xmlNewDocNode(doc.get(), nullptr, x(n), nullptr);
        if (!node) throw std::runtime_error(kCreateNode);
        return node;
    }

    // Under the open element, or as the document element when nothing is open.
    void append(xmlNode* node) {
        if (stack.empty()) {
            // Once the first top-level element is closed, another one is refused here, since
            // xmlDocSetRootElement would replace the earlier root. The node is freed on failure,
            // so callers need no cleanup of their own.
            if (xmlDocGetRootElement(doc.get())) {
                xmlFreeNode(node);
                throw std::runtime_error(kAppendNode);
            }
            xmlDocSetRootElement(doc.get(), node);
            return;
        }
        if (!xmlAddChild(stack.back().element, node)) {
            xmlFreeNode(node);
            throw std::runtime_error(kAppendNode);
        }
    }

    void setText(xmlNode* node, const std::wstring& text) const {
        // A text node, not xmlNodeSetContent: the text is data, never parsed for entity references.
        xmlNodeSetContent(node, nullptr);
        // The element was cleared above, so a second call replaces the text instead of adding to
        // it, and empty text leaves no child node.
        if (text.empty()) return;
        xmlNode* t = xmlNewDocText(doc.get(), x(xmlContent(text)));
        if (!t) throw std::bad_alloc();
        xmlAddChild(node, t);
    }

    // An element of data type "bin.base64", as a typed DOM records it, so readers know the text
    // is base64 bytes.
    xmlNode* createBase64Element(const wchar_t* name) const {
        xmlNode* node = createElement(name);
        xmlNs* ns = xmlNewNs(node, reinterpret_cast<const xmlChar*>("urn:schemas-microsoft-com:datatypes"),
                             reinterpret_cast<const xmlChar*>("dt"));
        // The namespace is declared on the node itself, so freeing the node on failure frees the
        // declaration too.
        if (!ns || !xmlSetNsProp(node, ns, reinterpret_cast<const xmlChar*>("dt"),
                                 reinterpret_cast<const xmlChar*>("bin.base64"))) {
            xmlFreeNode(node);
            throw std::runtime_error(kCreateNode);
        }
        return node;
    }

    // Under the open element; the node is freed when it cannot be added.
    void appendChild(xmlNode* parent, xmlNode* node) const {
        if (!xmlAddChild(parent, node)) {
            xmlFreeNode(node);
            throw std::runtime_error(kAppendNode);
        }
    }

    // Each view's text in place of its marker (for writers that see only the document); a view
    // leaves the list as soon as its marker is gone.
    void materialiseViews() {
        // Working from the back keeps the other indexes valid: with views 0, 1 and 2, removing 2
        // leaves markers 0 and 1 matching their entries. If an allocation fails midway, the views
        // still listed are those whose markers still stand.
        while (!views.empty()) {
            const View& view = views.back();
            xmlNode* text = xmlNewDocText(doc.get(), x(utf8(Base64Encode(view.bytes))));
            if (!text) throw std::bad_alloc();
            xmlReplaceNode(view.marker, text);
            // xmlReplaceNode only unlinks the old node, so it is freed here, before pop_back ends
            // the life of the reference.
            xmlFreeNode(view.marker);
            views.pop_back();
        }
    }

    void appendDocumentElement(xmlDoc* other) {
        xmlNode* root = other ? xmlDocGetRootElement(other) : nullptr;
        if (!root) throw std::runtime_error(kAppendNode);
        // A deep copy made for this document, so the caller may free the parsed one straight
        // afterwards.
        xmlNode* copy = xmlDocCopyNode(root, doc.get(), 1);
        if (!copy) throw std::bad_alloc();
        if (stack.empty()) {
            // append frees the copy itself when a root already exists; the other branch has to do
            // so by hand.
            append(copy);
        } else if (!xmlAddChild(open(), copy)) {
            xmlFreeNode(copy);
            throw std::runtime_error(kAppendNode);
        }
    }
};

XMLBuilder::XMLBuilder() : m_state(std::make_unique<State>()) {
    initialise();
    m_state->doc.reset(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    if (!m_state->doc) throw std::runtime_error("Unable to instantiate XML document.");
}

// Defined here because unique_ptr needs the complete State to delete it.
XMLBuilder::~XMLBuilder() = default;

void XMLBuilder::StartNode(const wchar_t* name) const {
    xmlNode* node = m_state->createElement(name);
    m_state->append(node);
    // Pushed only after the append succeeded, so the stack holds no element that is outside the
    // document.
    m_state->stack.push_back({false, node});
}

void XMLBuilder::StartList(const wchar_t* name) const {
    xmlNode* node = m_state->createElement(name);
    m_state->append(node);
    m_state->stack.push_back({true, node});
}

void XMLBuilder::EndNode() const {
    // Called for its exception alone, as back() on an empty stack would be undefined.
    m_state->open();
    if (m_state->stack.back().isList) throw std::runtime_error("Can't end list with EndNode.");
    m_state->stack.pop_back();
}

void XMLBuilder::EndList() const {
    m_state->open();
    if (!m_state->stack.back().isList) throw std::runtime_error("Can't end node with EndList.");
    m_state->stack.pop_back();
}

void XMLBuilder::WAttribute(const wchar_t* name, const std::wstring& value) const {
    xmlNode* node = m_state->open();
    const std::string n = utf8(name);
    if (n.empty() || xmlValidateName(x(n), 0) != 0) throw std::runtime_error("Unable to set XML attribute.");
    // xmlSetProp overwrites an attribute of the same name, so the last value written wins.
    if (!xmlSetProp(node, x(n), x(xmlContent(value)))) throw std::runtime_error("Unable to set XML attribute.");
}

void XMLBuilder::WNode(const wchar_t* name, const std::wstring& text) const {
    xmlNode* parent = m_state->open();
    xmlNode* node = m_state->createElement(name);
    // The document does not own the node until xmlAddChild succeeds, so both error exits must free
    // it.
    try {
        m_state->setText(node, text);
    } catch (...) {
        xmlFreeNode(node);
        throw;
    }
    if (!xmlAddChild(parent, node)) {
        xmlFreeNode(node);
        throw std::runtime_error(kAppendNode);
    }
}

void XMLBuilder::WText(const std::wstring& text) const { m_state->setText(m_state->open(), text); }

void XMLBuilder::WNodeBase64(const wchar_t* name, std::span<const std::uint8_t> bytes) const {
    xmlNode* parent = m_state->open();
    xmlNode* node = m_state->createBase64Element(name);
    try {
        // Encoded at once, so these bytes need not outlive the call.
        m_state->setText(node, Base64Encode(bytes));
    } catch (...) {
        xmlFreeNode(node);
        throw;
    }
    m_state->appendChild(parent, node);
}

void XMLBuilder::WNodeBase64View(const wchar_t* name, std::span<const std::uint8_t> bytes) const {
    xmlNode* parent = m_state->open();
    auto& views = m_state->views;
    // Room is made before the tree changes, so the push_back at the end cannot run out of memory
    // and leave a marker without its view.
    views.reserve(views.size() + 1);
    xmlNode* node = m_state->createBase64Element(name);
    // No bytes, no text: the element stays empty, as WNodeBase64 leaves it.
    xmlNode* marker = nullptr;
    if (!bytes.empty()) {
        // The content is the index the view is about to get: "0" for the first one, "1" for the
        // next.
        marker = xmlNewDocPI(m_state->doc.get(), x(kViewTarget), x(std::to_string(views.size())));
        if (!marker || !xmlAddChild(node, marker)) {
            xmlFreeNode(marker);
            xmlFreeNode(node);
            throw std::bad_alloc();
        }
    }
    m_state->appendChild(parent, node);
    if (marker) views.push_back({marker, bytes});
}

void XMLBuilder::WNodeXML(const std::wstring& xml) const {
    // Text that does not parse gives a null document, which is then reported as an append failure.
    const DocPtr other = parseText(utf8(xml));
    m_state->appendDocumentElement(other.get());
}

void XMLBuilder::AppendXMLFile(const std::wstring& path) const {
    const DocPtr other = parseFile(ABNativePath(path));
    if (!other) throw std::runtime_error("Error loading xml file " + ABWideToNarrowStr(path));
    m_state->appendDocumentElement(other.get());
}

void XMLBuilder::WProfileNode(const std::vector<double>& x, const std::vector<double>& y) const {
    // Profile lands under the open element, or becomes the root when nothing is open.
    StartNode(L"Profile");
    WNode(L"XAxis", profileText(x));
    WNode(L"YAxis", profileText(y));
    EndNode();
}

std::wstring XMLBuilder::QXML() const {
    // Without pending views the dump needs no splicing. Otherwise the callback sizes a string
    // once, and its units are then widened one by one to wchar_t.
    if (m_state->views.empty()) return dumpDocumentElement(m_state->doc.get());
    std::u16string units;
    QXMLUtf16([&units](std::size_t n) {
        units.resize(n);
        return units.data();
    });
    return std::wstring(units.begin(), units.end());
}

char16_t* XMLBuilder::QXMLUtf16(const std::function<char16_t*(std::size_t units)>& allocate) const {
    const State& s = *m_state;
    const std::string markup = dumpNodeUtf8(s.doc.get(), xmlDocGetRootElement(s.doc.get()));
    // The markup cut at the views' markers, and the views in the order their markers stand.
    std::vector<std::wstring> texts;
    std::vector<const State::View*> order;
    std::size_t from = 0;
    // Each round stores the text before a marker and reads the index that stands before "?>".
    // Markup made of A, marker 0 and B gives the texts A and B and the order view 0, so there is
    // one text more than there are views.
    for (std::size_t at = markup.find(kViewMarker); at != std::string::npos; at = markup.find(kViewMarker, from)) {
        const std::size_t end = markup.find("?>", at);
        const std::size_t view = std::stoul(markup.substr(at + kViewMarker.size(), end - at - kViewMarker.size()));
        texts.push_back(ABUtf8ToWide(std::string_view(markup).substr(from, at - from)));
        order.push_back(&s.views.at(view));
        from = end + 2;
    }
    texts.push_back(ABUtf8ToWide(std::string_view(markup).substr(from)));

    // The lengths are summed before anything is written, because allocate is called once and for
    // the exact size.
    std::size_t units = 0;
    for (const std::wstring& text : texts) units += text.size();
    for (const State::View* view : order) units += Base64Length(view->bytes.size());
    char16_t* const answer = allocate(units);
    if (!answer) throw std::bad_alloc();
    char16_t* out = answer;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // One UTF-16 unit a wide character.
        for (const wchar_t unit : texts[i]) *out++ = static_cast<char16_t>(unit);
        if (i < order.size()) {
            Base64EncodeTo(order[i]->bytes, out);
            out += Base64Length(order[i]->bytes.size());
        }
    }
    return answer;
}

void XMLBuilder::Save(const std::wstring& path) const {
    // The libxml2 writer sees only the tree, so the real text must be in it first. Afterwards no
    // view is pending and the bytes are no longer needed.
    m_state->materialiseViews();
    if (xmlSaveFormatFileEnc(ABNativePath(path).c_str(), m_state->doc.get(), "UTF-8", 0) < 0)
        throw std::runtime_error("Unable to save XML document " + ABWideToNarrowStr(path) + ".");
}

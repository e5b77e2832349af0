#pragma once
// The document templates: each pairs a document kind with its window and view. Other code finds a
// template by its document name ("Kestru", "Spectrum", "Library Spectrum").
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum {

class ChromViewDocument;
class DocumentWindow;
class Workspace;

struct DocTemplate {
    int resourceId = 0;
    /// The document strings, fields separated by newlines; the second is the document name.
    std::string docStrings;
    /// Shows an opened document in a new window of `workspace`. Absent for templates that show
    /// no data files.
    std::function<DocumentWindow*(Workspace&, std::shared_ptr<ChromViewDocument>)> showDocument;
    /// A new document without a file (the library-hit window); absent when the template makes none.
    std::function<DocumentWindow*(Workspace&)> newDocument;

    std::string docName() const;
};

class DocTemplateRegistry {
public:
    void add(DocTemplate t) { m_templates.push_back(std::move(t)); }
    /// The first template, in registration order, whose document name is `name`; null when none.
    const DocTemplate* find(std::string_view name) const;
    const std::vector<DocTemplate>& all() const { return m_templates; }

private:
    std::vector<DocTemplate> m_templates;
};

/// The program's three templates in their registration order.
void registerProgramTemplates(DocTemplateRegistry& registry);

/// Opens `path` as a document (resolved and identified once) and shows it with the template named
/// `docName`, or, when that is empty, with the one its scan count asks for. Null when the file
/// cannot be opened (the readers have said why) or the template shows no files. `opened` receives
/// the data file the path resolved to.
DocumentWindow* openDocument(const DocTemplateRegistry& registry, Workspace& workspace, const std::string& path,
                             std::string_view docName = {}, std::string* opened = nullptr);

}  // namespace kestrum

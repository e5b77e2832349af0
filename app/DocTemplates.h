#pragma once
// The document templates: each pairs a document kind with its window and view. Other code finds a
// template by its document name ("Kestru", "Spectrum", "Library Spectrum").
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum {

class DocumentWindow;
class Workspace;

struct DocTemplate {
    int resourceId = 0;
    /// The document strings, fields separated by newlines; the second is the document name.
    std::string docStrings;
    /// Opens `path` in a new window of `workspace`; null when the document cannot be opened (the
    /// document has said why). Absent for templates that open no files.
    std::function<DocumentWindow*(Workspace&, const std::string& path)> openDocumentFile;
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

}  // namespace kestrum

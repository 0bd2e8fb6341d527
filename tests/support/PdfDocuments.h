#pragma once

// Small PDF documents written by hand for the PDF readers' tests: pages of Helvetica text, one
// line per entry, and a document whose password check refuses the empty password.

#include <cstdio>
#include <string>
#include <vector>

namespace mirl::test {

inline std::string pdfEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// One page per entry; each page shows its lines from the top. `encrypt` adds a standard security
// handler whose user-password check no empty password passes, as a protected file has.
inline std::string pdfDocument(const std::vector<std::vector<std::string>>& pages, bool encrypt = false) {
    std::vector<std::string> objects;
    std::string kids;
    const int firstPage = 4;
    for (std::size_t i = 0; i < pages.size(); ++i)
        kids += std::to_string(firstPage + 2 * static_cast<int>(i)) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        std::string content = "BT /F1 4 Tf 5 TL 20 780 Td\n";
        for (const auto& line : pages[i]) content += "(" + pdfEscaped(line) + ") Tj T*\n";
        content += "ET";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                          "/Contents " +
                          std::to_string(firstPage + 2 * static_cast<int>(i) + 1) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                          "\nendstream");
    }
    int encryptObject = 0;
    if (encrypt) {
        objects.push_back("<< /Filter /Standard /V 1 /R 2 /Length 40 /P -4 /O <" + std::string(64, 'A') +
                          "> /U <" + std::string(64, 'B') + "> >>");
        encryptObject = static_cast<int>(objects.size());
    }
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    char entry[32];
    for (auto offset : offsets) {
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R";
    if (encrypt)
        pdf += " /Encrypt " + std::to_string(encryptObject) + " 0 R /ID [<0123456789ABCDEF0123456789ABCDEF> "
               "<0123456789ABCDEF0123456789ABCDEF>]";
    pdf += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

}  // namespace mirl::test

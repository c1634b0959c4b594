// The document operations the scripting API reaches through this one place: the ones whose code the
// document library brings in its next stage. Until then each body names the operation and ends the
// process (engine/pending.h): a call that reaches unbuilt code must never pass for an answer.
#pragma once

#include <string>

class CControlPoint;
class CDataItem;
class CString;
class CZovEdizDoc;

namespace zovediza {

// CZovEdizDoc::CheckPointerOnDoc: whether the document still holds the object (pointers compared only).
bool DocumentHolds(CZovEdizDoc& document, CControlPoint* point);
bool DocumentHolds(CZovEdizDoc& document, CDataItem* item);
// CZovEdizDoc::SaveData, MFC form.
void SaveDocumentData(CZovEdizDoc& document, const CString& path, int kind, int categoryOption, int first, int second,
                      int pageMode);
void RemoveDocumentControlPoint(CZovEdizDoc& document, CControlPoint* point);
void RemoveDocumentDataItem(CZovEdizDoc& document, CDataItem* item);
CControlPoint* FindControlPoint(CZovEdizDoc& document, const CString& name, int location, int index);
CDataItem* FindDataItem(CZovEdizDoc& document, const CString& name, int location, int index);
CControlPoint* TimeSpanControlPoint(CZovEdizDoc& document);

} // namespace zovediza

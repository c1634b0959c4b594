// Forward declarations of the engine's class layers that cross library boundaries by pointer only.
//
// The session library holds documents and objects of the object model as pointers of these types
// without knowing their definitions: the libraries that define them import the session library, so
// it may not include their headers (see session/document_hook.h for the one call it makes on them).
#pragma once

// The common base of the engine's objects and documents (the object model's library defines it).
class CZovedizObject;
// The report document (the document library defines it).
class CZovEdizDoc;
// The analysis-server session (session/session.h).
class CZovEdizSession;

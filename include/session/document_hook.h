// The two calls the session library makes into the report document: emptying a bound document when
// its session closes, and detaching it when its session is deleted first.
//
// The document library imports the session library, so the session cannot import it back (each
// library is linked with --no-undefined). Instead the document library hands the session a plain
// function when it is loaded; `CZovEdizSession::Close_Internal` calls it once for every document bound
// to the session, in the order of registration, and then drops the registrations. Until a function is
// set (a client that binds no document never loads the document library) the close only writes its
// trace records. Setting and calling are safe from any thread; a null function unsets it.
#pragma once

#include "engine/fwd.h"
#include "qv_export.h"

// Called with each document registered by `CZovEdizSession::AddDocument`; it empties every page of the
// document (CZovEdizDoc::DeleteContents). It may raise CZovEdizException, which ends the close.
using LumSessionDocumentEmptier = void (*)(CZovedizObject* document);

QV_EXPORT void LumSessionSetDocumentEmptier(LumSessionDocumentEmptier emptier);
// The function set last, or null.
QV_EXPORT LumSessionDocumentEmptier LumSessionGetDocumentEmptier();

// Called with each document still bound to a session that is being destroyed, after the close has
// emptied it; it unbinds the document and everything in it from the session (CZovEdizDoc::SetSession
// with null), so that the document's own destruction later sends nothing through the gone session.
using LumSessionDocumentDetacher = void (*)(CZovedizObject* document);

QV_EXPORT void LumSessionSetDocumentDetacher(LumSessionDocumentDetacher detacher);
// The function set last, or null.
QV_EXPORT LumSessionDocumentDetacher LumSessionGetDocumentDetacher();

// The cloud configuration document: most of the program's configuration lies
// in a document on a public cloud-document service, read at every start.
// Its fields are written as key：【value】 anywhere in the fetched page.
#pragma once

#include "base/text.h"

namespace qinglan {

// Fetch the document with that id from Tencent Docs / Shimo and write all nine
// CloudConfig values (empty ones included).
void FetchTencentDocsConfig(const Text& documentId);
void FetchShimoConfig(const Text& documentId);

// Cuts the nine fields out of a fetched page (GBK) into CloudConfig.
void ApplyCloudDocumentPage(const Text& page);

}  // namespace qinglan

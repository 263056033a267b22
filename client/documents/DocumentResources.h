// The whiteboard page (131), document panel (130), link and document-share dialogs and web pages' host (398): window
// templates, registered once per process.
#pragma once

void RegisterDocumentResources();

#pragma once

// What follows a screen capture.
enum class CaptureIntent {
    // The result panel with the recognised text.
    ocr,
    // The result panel, translating at once.
    translate,
    // Copy and a notification only.
    silentOCR,
    // The result panel opening the what-is-this conversation.
    whatIsThis,
};

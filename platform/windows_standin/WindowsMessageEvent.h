#pragma once
// The event type with which Qt on Windows hands a MSG to QWidget::nativeEvent, and with which our
// stand-in delivers its window messages elsewhere. Qt hands other native events to the same hook
// (on Linux "xcb_generic_event_t"), whose bytes must not be read as a MSG. It needs no other
// header, so the window code includes it on Windows as well.
inline constexpr char WindowsMessageEventType[] = "windows_generic_MSG";

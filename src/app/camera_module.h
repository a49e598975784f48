#pragma once

// The camera's media libraries are many and slow to load, and most runs never take a
// photo: the camera lives in a module of its own, loaded when a photo is first taken.
// This is all the program and the module share, so neither needs the other's symbols.

#include <QByteArray>
#include <QWidget>

#include <functional>

namespace corvane {

struct CameraEvents {
    std::function<void(bool)> readyChanged;     // whether a still can be taken now
    std::function<void(QByteArray jpeg)> taken; // empty when the still could not be made
    std::function<void()> failed;               // in use elsewhere, no permission, gone
};

// The rear camera where the device has one, feeding a live picture. It is a child of the
// widget it was opened in and stops when deleted.
class CameraFeed {
public:
    virtual ~CameraFeed() = default;
    virtual QWidget *preview() const = 0;
    virtual void shoot() = 0;
};

using CameraAvailableFunction = bool (*)();
using OpenCameraFunction = CameraFeed *(*)(QWidget *parent, const CameraEvents *events);

inline constexpr char kCameraAvailableSymbol[] = "corvaneCameraAvailable";
inline constexpr char kOpenCameraSymbol[] = "corvaneOpenCamera";

} // namespace corvane

// The Settings page: the general options and those of the folder scan. Its controls are the
// live settings: a scan reads them when it starts, and the option table (ui/Options.h) loads
// them at start-up and stores every change. UI thread only.
#pragma once

#include <QWidget>

class QCheckBox;

namespace tessarine {

class LenientSpinBox;

class SettingsPage : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsPage(QWidget* parent = nullptr);

  // The options as their controls hold them now.
  bool notifyNewVersions() const;
  bool showFinishMessage() const;
  bool readDocuments() const;
  // Text in pictures is read: the box is ticked while documents are read.
  bool readPictures() const;
  bool recursive() const;
  bool skipHidden() const;
  bool skipSystem() const;
  bool skipBigFiles() const;
  // The size limit within its bounds: while the user types, the box may hold a number outside
  // them for a moment.
  int sizeLimitMegabytes() const;

  QCheckBox* notifyNewVersionsBox() const { return notifyNewVersionsBox_; }
  QCheckBox* finishMessageBox() const { return finishMessageBox_; }
  QCheckBox* sendToBox() const { return sendToBox_; }
  QCheckBox* readDocumentsBox() const { return readDocumentsBox_; }
  QCheckBox* readPicturesBox() const { return readPicturesBox_; }
  QCheckBox* recursiveBox() const { return recursiveBox_; }
  QCheckBox* skipHiddenBox() const { return skipHiddenBox_; }
  QCheckBox* skipSystemBox() const { return skipSystemBox_; }
  QCheckBox* skipBigFilesBox() const { return skipBigFilesBox_; }
  LenientSpinBox* sizeLimitSpin() const { return sizeLimitSpin_; }

 private:
  QCheckBox* notifyNewVersionsBox_ = nullptr;
  QCheckBox* finishMessageBox_ = nullptr;
  QCheckBox* sendToBox_ = nullptr;
  QCheckBox* readDocumentsBox_ = nullptr;  // look inside documents, mail and archives
  QCheckBox* readPicturesBox_ = nullptr;   // read text in pictures; enabled with the one above
  QCheckBox* recursiveBox_ = nullptr;
  QCheckBox* skipHiddenBox_ = nullptr;
  QCheckBox* skipSystemBox_ = nullptr;
  QCheckBox* skipBigFilesBox_ = nullptr;
  LenientSpinBox* sizeLimitSpin_ = nullptr;
};

}  // namespace tessarine

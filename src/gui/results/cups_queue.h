// What CUPS says about a print queue and the job just handed to it. Qt's print support submits the
// document to CUPS but does not report a refusal; these checks ask CUPS itself.
#pragma once

#include <string>

namespace quillon {

// Raises std::runtime_error naming the printer and the reason when the queue is not accepting
// jobs (cupsreject), before anything is printed.
void CheckQueueAcceptsJobs(const std::string& printer);

// Called right after the document was handed over: raises std::runtime_error naming the printer
// and CUPS's reason when CUPS did not accept the job.
void CheckJobAccepted(const std::string& printer);

// Clears CUPS's record of the last request's outcome, so that CheckJobAccepted sees only the
// submission that follows.
void ResetCupsStatus();

// One print job of a PDF's bytes on the system's default printer, handed to CUPS as it is.
// Raises std::runtime_error, with the refusal's text, where there is no default printer or the
// queue or CUPS refuses it.
void PrintPdfOnDefaultPrinter(const std::string& pdf, const std::string& title);

// The two refusals' texts, each ending in exactly one full stop whatever CUPS's reason ends in.
std::string QueueRefusalMessage(const std::string& printer, const std::string& reason);
std::string JobRefusalMessage(const std::string& printer, const std::string& reason);

}  // namespace quillon

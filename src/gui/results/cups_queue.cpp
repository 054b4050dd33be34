/*
 * Talks to CUPS about a print queue and turns its refusals into exceptions.
 * PrintPdfOnDefaultPrinter carries out a whole job by itself. A caller that submits by other means
 * wraps its submission in the same steps: CheckQueueAcceptsJobs, ResetCupsStatus, the submission,
 * CheckJobAccepted. CUPS keeps its last status per thread, so these steps belong on one thread
 * with no other CUPS request between the submission and the last check.
 */
#include "results/cups_queue.h"

#include <cups/cups.h>

#include <stdexcept>

namespace quillon {
namespace {

// CUPS's reasons may end in a full stop of their own; the message adds exactly one.
std::string WithoutFinalStop(std::string reason) {
  while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
  return reason;
}

}  // namespace

void CheckQueueAcceptsJobs(const std::string& printer) {
  char uri[HTTP_MAX_URI];
  // CUPS's own helper percent-encodes what a URI cannot hold, so a space in a queue's name becomes
  // %20.
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                   "/printers/%s", printer.c_str());
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  static const char* const kWanted[] = {"printer-is-accepting-jobs", "printer-state-message"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr,
                kWanted);
  // cupsDoRequest frees the request whatever the outcome; only the response is ours to delete.
  ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  if (response == nullptr) return;  // CUPS cannot say: Qt reports what it meets
  ipp_attribute_t* accepting = ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  ipp_attribute_t* message = ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT);
  // Only an explicit "false" counts as a refusal; an answer without the attribute lets the job go
  // ahead.
  const bool refuses = accepting != nullptr && !ippGetBoolean(accepting, 0);
  std::string reason = message ? ippGetString(message, 0, nullptr) : "";
  ippDelete(response);
  if (refuses) throw std::runtime_error(QueueRefusalMessage(printer, reason));
}

void ResetCupsStatus() {
  // A harmless local request whose success replaces any earlier error as the last status.
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  cupsFreeDests(count, dests);
}

void CheckJobAccepted(const std::string& printer) {
  const ipp_status_t status = cupsLastError();
  // IPP's success codes end at this value; anything above it is treated as a refusal.
  if (status <= IPP_STATUS_OK_EVENTS_COMPLETE) return;
  const char* reason = cupsLastErrorString();
  throw std::runtime_error(JobRefusalMessage(printer, reason && *reason ? reason : ippErrorString(status)));
}

void PrintPdfOnDefaultPrinter(const std::string& pdf, const std::string& title) {
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  const cups_dest_t* chosen = cupsGetDest(nullptr, nullptr, count, dests);
  const std::string printer = chosen ? chosen->name : "";
  // The name has been copied by now, as `chosen` points into the list freed here.
  cupsFreeDests(count, dests);
  if (printer.empty())
    throw std::runtime_error(
        "There is no default printer. Set one in the system's printer settings "
        "(for example: lpadmin -d QUEUE) and print again.");
  // Asked before a job exists, so a refusing queue is left without a half-made job.
  CheckQueueAcceptsJobs(printer);
  ResetCupsStatus();
  const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, printer.c_str(), title.c_str(), 0, nullptr);
  if (job == 0) CheckJobAccepted(printer);
  // The last argument says that no further document follows, so the job can start once this one is
  // finished.
  bool sent = cupsStartDocument(CUPS_HTTP_DEFAULT, printer.c_str(), job, title.c_str(), CUPS_FORMAT_PDF, 1) ==
              HTTP_STATUS_CONTINUE;
  sent = sent && cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.data(), pdf.size()) == HTTP_STATUS_CONTINUE;
  // Runs even when a step before it failed, and its status is checked as well as theirs.
  const ipp_status_t finished = cupsFinishDocument(CUPS_HTTP_DEFAULT, printer.c_str());
  if (!sent || finished > IPP_STATUS_OK_EVENTS_COMPLETE) {
    // Raises CUPS's own reason if it recorded one; the general text below serves a failed step
    // that left a success status.
    CheckJobAccepted(printer);
    throw std::runtime_error(JobRefusalMessage(printer, "the document could not be sent"));
  }
}

std::string QueueRefusalMessage(const std::string& printer, const std::string& reason) {
  const std::string why = WithoutFinalStop(reason);
  // Printer "Office" with the reason "Paused. " gives "The printer Office is not accepting print
  // jobs (Paused). Nothing was printed." An empty reason drops the brackets.
  return "The printer " + printer + " is not accepting print jobs" +
         (why.empty() ? std::string(".") : " (" + why + ").") + " Nothing was printed.";
}

std::string JobRefusalMessage(const std::string& printer, const std::string& reason) {
  return "The printer " + printer + " did not accept the print job: " + WithoutFinalStop(reason) +
         ". Nothing was printed.";
}

}  // namespace quillon

/*
 * Connects three command names to the inscription functions by unpacking each command's named
 * arguments and passing the result or error back. Registration only stores the handlers; the work
 * happens when a command is run.
 */
#include "inscribe/inscribe_commands.h"

#include "inscribe/agent_inscribe_jobs.h"
#include "inscribe/inscribe_service.h"
#include "inscribe/inscribe_wallet.h"

namespace zantro::inscribe {

void register_inscribe_commands(app::CommandRegistry& registry) {
    // The job recorder is passed in as the hand-off, so the service code can call it after a
    // successful build without depending on the job code itself.
    registry.add_body("zantro_inscribe_request", [](const app::CommandArgs& args, const AppHandle& app) {
        return inscribe_request(app,
                                InscribeRequestArgs{
                                    .endpoint = args.text("endpoint"),
                                    .body = args.text("body"),
                                    .content_type = args.text("contentType"),
                                    .agent_wallet_id = args.optional_text("agentWalletId"),
                                },
                                prepare_agent_inscription);
    });
    registry.add_body("zantro_inscribe_wallet", [](const app::CommandArgs& args, const AppHandle& app) {
        return inscribe_wallet(app, args.json("request"));
    });
    registry.add_body("zantro_inscribe_explorer",
                      [](const app::CommandArgs& args, const AppHandle&) -> Result<nlohmann::json> {
                          // Opening the explorer yields only success or failure, so success is
                          // answered with null.
                          if (auto opened = open_inscribe_explorer(args.text("txid")); !opened) {
                              return std::move(opened).take_error();
                          }
                          return nlohmann::json(nullptr);
                      });
}

}  // namespace zantro::inscribe

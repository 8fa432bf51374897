"""Ctrl+C (SIGINT) while the menu reads a line. Skipped with --no-signals or --no-prompt-interrupts."""

from cli_harness import ASK_MM, BYE, CANCELLED, CHOICE, MENU, PREVIEW, CliTestCase, Session, needs_prompt_interrupt, opening, tx


class InterruptInMenu(CliTestCase):
    @needs_prompt_interrupt
    def test_ctrl_c_at_a_parameter_prompt_cancels_and_the_menu_goes_on(self):
        with Session(["--dry-run"]) as session:
            session.wait_for_stdout(CHOICE)
            session.write("1\n")
            session.wait_for_stdout(ASK_MM)
            session.wait_until_blocked()
            session.interrupt()
            session.wait_for_stdout(CANCELLED + CHOICE)
            session.write("3\n0\n")
            outcome = session.finish()
        expected = opening() + MENU + CHOICE + ASK_MM + CANCELLED + CHOICE + tx(1, 0xA0) + PREVIEW + CHOICE + BYE
        self.assertOutcome(outcome, 0, stdout=expected)

    @needs_prompt_interrupt
    def test_ctrl_c_at_the_choice_prompt_ends_the_menu_with_status_130(self):
        with Session(["--dry-run"]) as session:
            session.wait_for_stdout(CHOICE)
            session.wait_until_blocked()
            session.interrupt()
            session.wait_for_stdout(BYE)
            outcome = session.finish()
        self.assertOutcome(outcome, 130, stdout=opening() + MENU + CHOICE + BYE)

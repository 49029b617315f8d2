"""The fields that a browser posts when a form is submitted with some of them typed in."""

import unittest

from benchmark import html_form

PAGE = """<FORM METHOD="GET" ACTION="./Logoff"><INPUT TYPE="hidden" NAME="Session" VALUE="1"></FORM>
<FORM METHOD="POST" ACTION="./UpdateCfg">
<INPUT TYPE="hidden" NAME="Session" VALUE="63661694">
<INPUT TYPE="text" SIZE=80 MAXLENGTH=100 NAME="CubbetName" VALUE="&quot;Cubbet&quot; &amp; co">
<INPUT TYPE="password" SIZE=15 MAXLENGTH=8 NAME="SysPassword" VALUE="">
<INPUT TYPE="radio" NAME="Status" VALUE="0" CHECKED>
<INPUT TYPE="radio" NAME="Status" VALUE="1">
<INPUT type="checkbox" name="50" value="ON">
<INPUT type="checkbox" name="49" value="ON" checked>
<INPUT TYPE="submit" VALUE="Submit">
<INPUT TYPE="reset" value="Reset">
</FORM>"""


class PostedFieldsTest(unittest.TestCase):
    def test_the_form_of_the_action_as_a_browser_posts_it(self):
        self.assertEqual(html_form.posted_fields(PAGE, "UpdateCfg"),
                         [("Session", "63661694"), ("CubbetName", '"Cubbet" & co'), ("SysPassword", ""),
                          ("Status", "0"), ("49", "ON")])

    def test_typed_values_take_the_place_of_the_shown_ones(self):
        self.assertEqual(html_form.posted_fields(PAGE, "UpdateCfg", {"SysPassword": "benchadm", "Status": "1"}),
                         [("Session", "63661694"), ("CubbetName", '"Cubbet" & co'), ("SysPassword", "benchadm"),
                          ("Status", "1"), ("49", "ON")])

    def test_a_field_or_a_form_that_the_page_lacks_is_an_error(self):
        for action, typed in (("UpdateCfg", {"MaxCubbet": "100"}), ("CubbetCfg", {})):
            with self.subTest(action=action, typed=typed), self.assertRaises(ValueError):
                html_form.posted_fields(PAGE, action, typed)


if __name__ == "__main__":
    unittest.main()
